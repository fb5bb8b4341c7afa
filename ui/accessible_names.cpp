/*
 * Gives the main window's labelled figures and choice lists their own screen-reader interfaces,
 * picked by a factory that Qt asks for each object. A control is marked by storing its caption in
 * a dynamic property. The factory answers only for marked labels and combo boxes, and leaves every
 * other object to Qt. It is installed the first time either naming function runs.
 */
#include "ui/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace {

// Both marks a control and holds its caption; the factory and both interfaces read it.
constexpr const char* kNameProperty = "morvickFieldName";

class ReadOnlyField : public QAccessibleWidget {
public:
    explicit ReadOnlyField(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    // Name joins caption and shown text, e.g. "Processed files: 3.000", or the caption with
    // kNoFigureYet while the label is empty; Value is the bare text.
    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const QLabel*>(widget());
        const QString shown = label->text();
        switch (t) {
            case QAccessible::Name:
                return label->property(kNameProperty).toString() + ": " +
                       (shown.isEmpty() ? QString(kNoFigureYet) : shown);
            case QAccessible::Value:
                return shown;
            default:
                return QAccessibleWidget::text(t);
        }
    }
    // The base state is kept, and read-only and selectable text are added so the reader offers
    // copying but no editing.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.selectableText = true;
        return s;
    }
};

// A list named by its caption, its current entry its value, opened by the
// screen reader's action as by Alt+Down.
class ChoiceList : public QAccessibleWidget {
public:
    explicit ChoiceList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return list()->property(kNameProperty).toString();
        if (t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded follows whether the popup view is on screen, so collapsed is always its
        // opposite.
        s.expanded = list()->view() && list()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return QAccessibleWidget::actionNames() << showMenuAction(); }
    void doAction(const QString& name) override {
        if (name == showMenuAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Null for an unmarked object, or a marked one that is neither label nor combo box, lets Qt fall
// back to its default interface.
QAccessibleInterface* namedControls(const QString&, QObject* object) {
    if (!object || !object->property(kNameProperty).isValid()) return nullptr;
    if (auto* label = qobject_cast<QLabel*>(object)) return new ReadOnlyField(label);
    if (auto* list = qobject_cast<QComboBox*>(object)) return new ChoiceList(list);
    return nullptr;
}

void installFactory() {
    // A static local's initializer runs once, even with concurrent first calls, so the factory is
    // never installed twice.
    static const bool installed = [] {
        QAccessible::installFactory(namedControls);
        return true;
    }();
    (void)installed;
}

}  // namespace

void nameChoiceList(QComboBox* list, const QString& name) {
    installFactory();
    list->setProperty(kNameProperty, name);
    list->setAccessibleName(name);
}

void nameReadOnlyField(QLabel* field, const QString& name) {
    installFactory();
    field->setProperty(kNameProperty, name);
    // Reachable by Tab, never by a click that would take the focus from
    // where the user works; the text can be selected and copied.
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab focus lets keyboard users step through the figures one by one.
    field->setFocusPolicy(Qt::TabFocus);
}
