#pragma once
// The About window, which is also the start-up splash: the same window, with
// no border and no OK button while it is the splash.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    // Borderless, without its OK button, shown without waiting.
    void showAsSplash();
    // With its border, system menu and OK button, modal for the whole
    // application; hides the splash first when it is showing. Returns at once
    // (no nested event loop); the OK button closes it.
    void showAsAbout();
    // Visible with its OK button hidden.
    bool isSplash() const;

    QFrame* Panel1;
    QLabel* Image1;
    QLabel* Maker;
    QLabel* Product;
    QLabel* VersionLine;
    QLabel* NetworkLine;
    QPushButton* BitBtn1;

    void BitBtn1Click();

private:
    void centreOnScreen();
};
