#pragma once

// An expected ESC/POS stream spelled out command by command, as read from the printer's manual, and
// a hex dump for comparing two streams where they part.

#include <QByteArray>

#include <initializer_list>
#include <string>

namespace test {

struct EscPosStream {
    QByteArray bytes;
    EscPosStream& raw(std::initializer_list<int> values)
    {
        for (int v : values) bytes.append(static_cast<char>(v));
        return *this;
    }
    EscPosStream& pos(int dot) { return raw({0x1B, 0x24, dot & 0xFF, dot >> 8}); }
    EscPosStream& left() { return raw({0x1B, 0x61, 0x30}); }
    EscPosStream& centre() { return raw({0x1B, 0x61, 0x31}); }
    EscPosStream& right() { return raw({0x1B, 0x61, 0x32}); }
    EscPosStream& boldOn() { return raw({0x1B, 0x45, 0x01}); }
    EscPosStream& boldOff() { return raw({0x1B, 0x45, 0x00}); }
    EscPosStream& size(int n) { return raw({0x1D, 0x21, n}); }
    EscPosStream& fs() { return raw({0x1C, 0x2E}); }
    EscPosStream& text(const char* latin1)
    {
        bytes.append(latin1);
        return *this;
    }
    EscPosStream& text(const QByteArray& latin1)
    {
        bytes.append(latin1);
        return *this;
    }
    EscPosStream& lf() { return raw({0x0A}); }
    EscPosStream& feed(int n) { return raw({0x1B, 0x64, n}); }
    EscPosStream& cut() { return lf().lf().lf().lf().lf().raw({0x1D, 0x56, 0x30}); }
    EscPosStream& dashes(int n)
    {
        bytes.append(QByteArray(n, '-'));
        return *this;
    }
};

// Hex dump in lines of 16 bytes, so a mismatch shows where the streams part.
inline std::string hexDump(const QByteArray& bytes)
{
    std::string out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += QByteArray(1, bytes[i]).toHex().toStdString();
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

} // namespace test
