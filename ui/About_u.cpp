/*
 * Lays out the About window at fixed pixel positions and switches the one window between its
 * splash and About forms. Both show methods hide the window before setWindowFlags, since Qt hides
 * a widget whose flags change, then set the OK button and modality, centre the window on the
 * primary screen and show it again; isSplash reads the form back from the button.
 */
#include "ui/About_u.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/morvick_picture.h"
#include "ui/screen_fit.h"
#include "ui/window_font.h"

namespace {

QLabel* textAt(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->adjustSize();
    l->move(left, top);
    return l;
}

QFont timesBold(int pixels) {
    QFont f("Times New Roman");
    f.setStyleHint(QFont::Serif);
    f.setBold(true);
    f.setPixelSize(pixels);
    return f;
}

constexpr Qt::WindowFlags kSplashFlags = Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kAboutFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent, kAboutFlags) {
    setObjectName("About");
    setWindowTitle("About Morvick");
    setFont(windowFont());
    setFixedSize(399, 199);
    keepOnScreen(this);
    // The program ends with its main window, whatever this one shows.
    setAttribute(Qt::WA_QuitOnClose, false);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, 399, 199);

    Image1 = new QLabel(Panel1);
    Image1->setGeometry(9, 6, 100, 103);
    Image1->setPixmap(morvickPicture(100, 103));

    Maker = textAt(Panel1, "Tolvane", 128, 20);
    Maker->setFont(timesBold(21));
    // Sized again after the font change, since textAt sized it in the window font.
    Maker->adjustSize();
    Product = textAt(Panel1, "Morvick", 128, 52);
    Product->setFont(timesBold(37));
    Product->adjustSize();
    VersionLine = textAt(Panel1, "Version 1.2  by Tolvane, for anyone who waits on a disk", 128, 108);
    NetworkLine = textAt(Panel1, "Made for the file servers of the Tolvane office network", 128, 128);

    BitBtn1 = new QPushButton("OK", Panel1);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(164, 156, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

void TAbout::BitBtn1Click() { accept(); }

// Only showAsSplash hides the button, so a visible window without it is the splash.
bool TAbout::isSplash() const { return isVisible() && BitBtn1->isHidden(); }

void TAbout::centreOnScreen() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window's centre is put on the centre of the screen's available area; without a
        // primary screen it stays where it is.
        move(area.center() - rect().center());
    }
}

void TAbout::showAsSplash() {
    hide();
    setWindowModality(Qt::NonModal);
    setWindowFlags(kSplashFlags);
    BitBtn1->hide();
    centreOnScreen();
    show();
}

void TAbout::showAsAbout() {
    hide();
    setWindowFlags(kAboutFlags);
    BitBtn1->show();
    // Modality is set while hidden, before show, since Qt applies it when the window is shown.
    setWindowModality(Qt::ApplicationModal);
    centreOnScreen();
    show();
    // The focus is set after show, so that Enter or Space presses OK at once.
    BitBtn1->setFocus();
}
