// Small helpers shared by the window tests.
#pragma once

#include "platform/sjis.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <string>

// A UTF-8 literal as the Shift_JIS bytes the tool works with.
inline std::string S(const char* Utf8)
{
    return QToSjis(QString::fromUtf8(Utf8));
}

// A file's bytes, or "<missing>" when it cannot be read.
inline std::string ReadFile(const QString& Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray B = F.readAll();
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

// Whether Image holds a pixel of clear red (the start button's caption).
inline bool HasRed(const QImage& Image)
{
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QColor C = Image.pixelColor(X, Y);
            if (C.red() > 180 && C.green() < 90 && C.blue() < 90)
                return true;
        }
    return false;
}
