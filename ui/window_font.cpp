#include "ui/window_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

// Measured against the bitmap "MS Sans Serif" of 11 pixels over every caption,
// status text and figure form of the main window: Tahoma's widths differ by 6
// pixels at most (57 pixels over 32 texts), Liberation Sans by 6 (60), DejaVu
// Sans by 26 (249). Both first ones leave every caption inside its place.
constexpr const char* kFaces[] = {"Tahoma", "Liberation Sans"};
constexpr int kPixels = 11;  // 8 points at 96 pixels per inch

// Where Wine's copy of Tahoma is installed; fontconfig does not list it.
constexpr const char* kFaceFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/fonts/truetype/wine/tahoma.ttf",
    "/usr/share/fonts/wine/tahoma.ttf",
};

QString availableFace() {
    for (const char* file : kFaceFiles) {
        if (QFontDatabase::families().contains(kFaces[0], Qt::CaseInsensitive)) break;
        if (QFile::exists(file)) QFontDatabase::addApplicationFont(file);
    }
    const QStringList families = QFontDatabase::families();
    for (const char* face : kFaces)
        if (families.contains(face, Qt::CaseInsensitive)) return face;
    return {};
}

}  // namespace

QFont windowFont() {
    static const QString face = availableFace();
    QFont font;
    if (!face.isEmpty()) {
        font.setFamily(face);
    } else {
        font.setFamily("Sans Serif");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kPixels);
    return font;
}

bool windowFontScales() {
    const QFontInfo shown(windowFont());
    return QFontDatabase::isSmoothlyScalable(shown.family(), shown.styleName());
}
