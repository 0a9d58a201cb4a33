#pragma once

// The generated input of the G-code benchmarks: a 1,000,000-line milling
// program of G1 moves and, on every tenth line, a quarter arc of radius
// 0.5 mm (8 pieces at the default step of 0.1 mm).
#include <QByteArray>
#include <QFile>
#include <QString>

constexpr int MillingProgramLines = 1000000;

// Written in small pieces, so the input costs the peak nothing. A shorter
// program is the same program's first lines.
inline bool writeMillingProgram(const QString &path, int lineCount = MillingProgramLines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block = "G21 G90 G17\r\nM3 S12000\r\nG0 Z5\r\nG1 Z-1.25 F1200\r\n";
    double x = 0;
    double y = 0;
    for (int i = 4; i < lineCount; ++i) {
        if (i % 10 == 0) {
            // Counter-clockwise quarter about a centre 0.5 mm to the left.
            block += "G3 X" + QByteArray::number(x - 0.5, 'f', 4) + " Y"
                + QByteArray::number(y + 0.5, 'f', 4) + " I-0.5 J0\r\n";
            x -= 0.5;
            y += 0.5;
        } else {
            x = 100.0 + (i % 9000) * 0.0137;
            y = -50.0 + (i % 7000) * 0.0113;
            block += "G1 X" + QByteArray::number(x, 'f', 4) + " Y" + QByteArray::number(y, 'f', 4)
                + " Z-1.250\r\n";
        }
        if (block.size() > 65536) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return file.error() == QFileDevice::NoError;
}
