// Writes the starting corpus of every fuzz target into the folder given as
// the first argument (one subfolder per target): settings files in each
// encoding and line ending the reader accepts, newspaper lists, password
// files, file names of every category, and small pictures of every kind the
// wall shows, drawn and encoded here.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringEncoder>

#include <cstdio>

namespace {

// Set once in main before the seed functions run; Write puts it in front of each path it builds.
QString g_root;

// Replaces a file of the same name. A failed open or a short count from write ends the program
// with status 1.
void Write(const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(g_root + u'/' + target);
    QFile file(g_root + u'/' + target + u'/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// Puts the byte-order mark in front by hand because QStringEncoder writes none by default.
QByteArray Utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encode(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encode(text));
}

// Builds the tail that the ini target splits off at the last marker. The length 4 is needed
// because the marker itself starts with a zero byte, where a plain C string would end. No buffer
// size is added, so the target keeps its 256.
QByteArray Request(const char* section, const char* key, const char* value)
{
    return QByteArray("\0FZ\0", 4) + section + '\0' + key + '\0' + value;
}

void IniSeeds()
{
    const QString settings = QStringLiteral("[AutoRun]\nAutoRun=0\n[USB]\nUSB=0\n[UNNET]\nUNNET=1\n");
    const QString papers = QStringLiteral(
        "; newspapers of the reading room\n[NewsPapers]\n晨光日报=http://paper.chenguang.example/\n"
        "城市晚报=\\Storage\\Paper\\城市晚报\\index.htm\n  Quoted = \"  spaced  \" \nEmpty=\nNoEquals\n"
        "[newspapers]\nLater=ignored\n");
    const QByteArray utf8 = settings.toUtf8();
    QByteArray crlf = papers.toUtf8();
    crlf.replace("\n", "\r\n");
    Write("ini", "utf8", utf8 + Request("UNNET", "UNNET", "0"));
    Write("ini", "utf8-bom", "\xEF\xBB\xBF" + papers.toUtf8() + Request("NewsPapers", "城市晚报", "http://x.example/"));
    Write("ini", "utf8-crlf", crlf + Request("newspapers", "quoted", "'q'"));
    // The target expects the value back trimmed, so " v " has to read as "v".
    Write("ini", "utf16le", Utf16(papers, true) + Request("NewsPapers", "New", " v "));
    Write("ini", "utf16be", Utf16(settings, false) + Request("USB", "usb", "1"));
    // The section to write is not in the file, whose last line is also left open; afterwards [A]
    // must still hold k=1.
    Write("ini", "no-final-newline", "[A]\nk=1" + Request("B", "k", "2"));
    Write("ini", "empty", Request("AutoRun", "AutoRun", "1"));
    Write("ini", "numbers", "[N]\nbig=99999999999999\nneg=-5\nlead=12abc\n" + Request("N", "lead", "7"));
    // Without a tail the target writes its default section, key and value, and takes the read
    // buffer from the last byte: a line feed is 10, so 2 + 10 = 12 characters.
    Write("ini", "plain-papers", papers.toUtf8());

    // The paper target takes its whole input as paper.ini, so these seeds carry no request tail.
    Write("paper", "utf8", papers.toUtf8());
    Write("paper", "crlf", crlf);
    Write("paper", "utf16le", Utf16(papers, true));
    Write("paper", "local-slashes", "[NewsPapers]\nA=/Storage/Paper/A/index.htm\nB=\\\\server\\share\nC=\\\n");
}

void PasswordSeeds()
{
    Write("password", "plain", "2468\n");
    Write("password", "crlf", "2468\r\nsecond line\r\n");
    Write("password", "bom",
          "\xEF\xBB\xBF"
          "2468\n");
    Write("password", "no-newline", "2468");
    Write("password", "empty", "");
    // The target expects all 5000 sevens back and nothing of the second line.
    Write("password", "long-line", QByteArray(5000, '7') + "\n8\n");
    // Only the last carriage return before the line feed is dropped, so the expected line is
    // "24\r68\r".
    Write("password", "cr-only", "24\r68\r\r\n");
}

void CatalogueSeeds()
{
    const char* names[] = {"Report.PDF", "song.mp3", "film.RMVB", "clip.rm",    "notes.pdf.bak", "xpdf", "相册.JPG",
                           "anim.swf",   "a.Bmp",    "movie.mpe", "movie.mpeg", "midi.rmi",      ".wmv"};
    int i = 0;
    for (const char* name : names) {
        const char code = char(8 + (i % 6));  // codes 0..5 after the target's offset
        // The name under test is stored in the contents; the seed's own file name is just a
        // running number.
        Write("catalogue", QString::number(i++), QByteArray(1, code) + name);
    }
    // A lone surrogate has no UTF-8 form, so this name needs the raw UTF-16 input. The hex escape
    // stops at "n", which is not a hex digit.
    const QString odd = QStringLiteral("bad\xDC80name.PdF");  // a byte that was not UTF-8 in the file name
    // 0x80 selects UTF-16 in the target, and the low bits give code 9 - 8 = 1. The length is in
    // bytes, two for each QChar.
    Write("catalogue", "utf16",
          QByteArray(1, char(0x80 | 9)) + QByteArray(reinterpret_cast<const char*>(odd.utf16()), odd.size() * 2));
}

// Paints in ARGB32 and converts last, because QPainter cannot paint on an Indexed8 image.
QImage Drawn(int w, int h, QImage::Format format)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 30));
    p.drawEllipse(QRectF(0, 0, w * 0.8, h * 0.8));
    p.setBrush(QColor(20, 90, 200, 128));
    p.drawRect(QRectF(w / 3.0, h / 3.0, w / 2.0, h / 2.0));
    p.end();
    return image.convertToFormat(format);
}

// A quality of -1 leaves the choice to the format's encoder. A picture that cannot be encoded ends
// the program with status 1.
QByteArray Encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_seeds: cannot encode %s: %s\n", format, qPrintable(writer.errorString()));
        std::exit(1);
    }
    return bytes;
}

void PictureSeeds()
{
    struct Seed {
        const char* name;
        QByteArray bytes;
    };
    // Odd widths make bitmap rows need padding to four bytes: 31 pixels of 24 bits take 93 bytes,
    // stored as 96.
    const Seed seeds[] = {
        {"colour.jpg", Encoded(Drawn(64, 48, QImage::Format_RGB32), "jpeg", 60)},
        {"grey.jpg", Encoded(Drawn(40, 30, QImage::Format_Grayscale8), "jpeg", 40)},
        {"progressive.jpg", Encoded(Drawn(33, 17, QImage::Format_RGB32), "jpeg", 50, true)},
        {"tall.jpg", Encoded(Drawn(3, 200, QImage::Format_RGB32), "jpeg", 30)},
        {"rgb.png", Encoded(Drawn(48, 32, QImage::Format_RGB32), "png")},
        {"alpha.png", Encoded(Drawn(20, 20, QImage::Format_ARGB32), "png")},
        {"indexed.png", Encoded(Drawn(24, 16, QImage::Format_Indexed8), "png")},
        {"grey.png", Encoded(Drawn(16, 24, QImage::Format_Grayscale8), "png")},
        {"rgb24.bmp", Encoded(Drawn(31, 17, QImage::Format_RGB888), "bmp")},
        {"argb32.bmp", Encoded(Drawn(16, 9, QImage::Format_ARGB32), "bmp")},
        {"indexed8.bmp", Encoded(Drawn(13, 7, QImage::Format_Indexed8), "bmp")},
        {"mono.bmp", Encoded(Drawn(21, 5, QImage::Format_Mono), "bmp")},
    };
    for (const Seed& seed : seeds) {
        // The loader target reads its file name ending from the last byte.
        const char ending = QByteArray(seed.name).endsWith("jpg") ? 0 : QByteArray(seed.name).endsWith("png") ? 1 : 2;
        Write("picture_header", seed.name, seed.bytes);
        // The loader target cuts this byte off before decoding; 1, for example, gives the name
        // "picture.png".
        Write("picture_loader", seed.name, seed.bytes + char(ending));
        Write("picture_loader", QString("engine-") + seed.name, seed.bytes + char(ending | 4));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin while it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication has taken its own options out of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    IniSeeds();
    PasswordSeeds();
    CatalogueSeeds();
    PictureSeeds();
    return 0;
}
