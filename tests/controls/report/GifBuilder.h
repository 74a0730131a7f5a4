#pragma once
// Writes small GIF files byte by byte for the tests: a 4-colour global
// table, any mix of extensions and images. Image data is LZW-coded without
// compression (a clear code before every second pixel keeps every code 3
// bits wide), which every decoder reads.

#include <QByteArray>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <vector>

namespace velodar::test {

class GifBuilder {
public:
    GifBuilder(int width, int height, std::vector<QRgb> colours, int backgroundIndex = 0) {
        m_b.append("GIF89a");
        Word(width);
        Word(height);
        Byte(0x91); // global table of 4 entries, 2 bits of colour resolution
        Byte(backgroundIndex);
        Byte(0);
        colours.resize(4, qRgb(0, 0, 0));
        for (QRgb c : colours) {
            Byte(qRed(c));
            Byte(qGreen(c));
            Byte(qBlue(c));
        }
    }

    GifBuilder& Application() {
        Byte(0x21);
        Byte(0xFF);
        Byte(11);
        m_b.append("NETSCAPE2.0");
        Byte(3);
        Byte(1);
        Word(0);
        Byte(0);
        return *this;
    }

    GifBuilder& Comment(const QByteArray& text) {
        Byte(0x21);
        Byte(0xFE);
        SubBlocks(text);
        return *this;
    }

    GifBuilder& Control(int delay, int disposal, int transparentIndex = -1) {
        Byte(0x21);
        Byte(0xF9);
        Byte(4);
        Byte((disposal << 2) | (transparentIndex >= 0 ? 1 : 0));
        Word(delay);
        Byte(transparentIndex >= 0 ? transparentIndex : 0);
        Byte(0);
        return *this;
    }

    // An image of one colour index at (left, top).
    GifBuilder& Image(int left, int top, int width, int height, int index) {
        return ImagePixels(left, top, width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), index));
    }

    GifBuilder& ImagePixels(int left, int top, int width, int height, const std::vector<uint8_t>& pixels,
                            bool localTable = false) {
        Byte(0x2C);
        Word(left);
        Word(top);
        Word(width);
        Word(height);
        Byte(localTable ? 0x81 : 0); // a local table of 4 entries when asked
        if (localTable)
            for (int i = 0; i < 12; ++i)
                Byte(i * 20);
        Byte(2); // LZW minimum code size
        SubBlocks(Lzw(pixels));
        return *this;
    }

    GifBuilder& PlainText() {
        Byte(0x21);
        Byte(0x01);
        Byte(12);
        for (int i = 0; i < 12; ++i)
            Byte(0);
        SubBlocks("hi");
        return *this;
    }

    GifBuilder& Raw(const QByteArray& bytes) {
        m_b.append(bytes);
        return *this;
    }

    QByteArray Bytes() const { return m_b; }
    QByteArray WithTrailer() const { return m_b + QByteArray(1, ';'); }

private:
    void Byte(int v) { m_b.append(static_cast<char>(v & 0xFF)); }
    void Word(int v) {
        Byte(v);
        Byte(v >> 8);
    }
    void SubBlocks(const QByteArray& data) {
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - i);
            Byte(static_cast<int>(n));
            m_b.append(data.mid(i, n));
        }
        Byte(0);
    }
    static QByteArray Lzw(const std::vector<uint8_t>& pixels) {
        std::vector<int> codes;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 2 == 0)
                codes.push_back(4); // clear
            codes.push_back(pixels[i] & 3);
        }
        codes.push_back(5); // end of information
        QByteArray out;
        uint32_t acc = 0;
        int bits = 0;
        for (int c : codes) {
            acc |= static_cast<uint32_t>(c) << bits;
            bits += 3;
            while (bits >= 8) {
                out.append(static_cast<char>(acc & 0xFF));
                acc >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            out.append(static_cast<char>(acc & 0xFF));
        return out;
    }

    QByteArray m_b;
};

} // namespace velodar::test
