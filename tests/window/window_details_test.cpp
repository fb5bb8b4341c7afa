// The History window's Details fold for figures that a run did not measure:
// a span "while every reader read" that never came ("known": false) shows as
// not known, with no change, rather than as 0 and −100.0 %.

#include <QTableWidget>

#include "display/history_view.h"
#include "ui/history_details.h"
#include "window_test_support.h"

namespace {

nlohmann::json allActive(bool known, std::int64_t bytes, std::int64_t ns) {
    return {{"all_active",
             {{"known", known}, {"ns", ns}, {"bytes", bytes}, {"bytes_per_second", known ? nlohmann::json(bytes * 1e9 / ns) : nlohmann::json(nullptr)}}}};
}

// The row of `field` (its JSON name is the first cell's tooltip): older, newer, change, bold.
QStringList rowOf(const QTableWidget& t, const QString& field) {
    for (int r = 0; r < t.rowCount(); ++r)
        if (t.item(r, 0)->toolTip() == field)
            return {t.item(r, 1)->text(), t.item(r, 2)->text(), t.item(r, 3)->text(),
                    t.item(r, 1)->font().bold() ? "bold" : "plain"};
    return {"no row " + field};
}

}  // namespace

class WindowDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void aFigureThatIsNotKnownShowsNoChange_data() {
        QTest::addColumn<bool>("olderKnown");
        QTest::addColumn<bool>("newerKnown");
        QTest::addColumn<QStringList>("bytesRow");
        const QString bytes = QLocale().toString(qlonglong(123006636));
        QTest::newRow("newer not known") << true << false << QStringList{bytes, kNotKnown, "", "bold"};
        QTest::newRow("older not known") << false << true << QStringList{kNotKnown, bytes, "", "bold"};
        QTest::newRow("neither known") << false << false << QStringList{kNotKnown, kNotKnown, "", "plain"};
        QTest::newRow("both known") << true << true << QStringList{bytes, bytes, QString("0.0 %").replace('.', QLocale().decimalPoint()), "plain"};
    }
    void aFigureThatIsNotKnownShowsNoChange() {
        QFETCH(bool, olderKnown);
        QFETCH(bool, newerKnown);
        QFETCH(QStringList, bytesRow);
        const nlohmann::json older = olderKnown ? allActive(true, 123006636, 2000000000) : allActive(false, 0, 0);
        const nlohmann::json newer = newerKnown ? allActive(true, 123006636, 2000000000) : allActive(false, 0, 0);
        QTableWidget table;
        showDetails(&table, morvick::compareRuns(older, newer), "older", "newer");
        QCOMPARE(rowOf(table, "all_active.bytes"), bytesRow);
        // The flag itself is said as it is.
        QCOMPARE(rowOf(table, "all_active.known").mid(0, 2),
                 (QStringList{olderKnown ? "yes" : "no", newerKnown ? "yes" : "no"}));
    }
};

MORVICK_WINDOW_TEST_MAIN(WindowDetailsTest)
#include "window_details_test.moc"
