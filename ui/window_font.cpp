#include "ui/window_font.h"

#include <QFile>
#include <QFontDatabase>

namespace {

constexpr const char* kFace = "MS Sans Serif";
constexpr int kPixels = 11;  // 8 points at 96 pixels per inch

// Where Wine's copy of the face is installed.
constexpr const char* kFaceFiles[] = {
    "/usr/share/wine/fonts/ms_sans_serif.ttf",
    "/usr/share/fonts/truetype/wine/ms_sans_serif.ttf",
    "/usr/share/fonts/wine/ms_sans_serif.ttf",
};

bool faceAvailable() {
    if (QFontDatabase::families().contains(kFace, Qt::CaseInsensitive)) return true;
    for (const char* file : kFaceFiles) {
        if (!QFile::exists(file)) continue;
        const int id = QFontDatabase::addApplicationFont(file);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(kFace, Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

QFont windowFont() {
    static const bool available = faceAvailable();
    QFont font;
    if (available) {
        font.setFamily(kFace);
    } else {
        font.setFamily("Sans Serif");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(kPixels);
    return font;
}
