// tidewell-art: draws the built-in skin's pictures, writes the skin descriptor and the menu definitions, and
// checks the committed files against the rules by which the skin cuts them. Run by hand:
//   tidewell-art write RESOURCES_DIR [SHEET.png]   draw everything into RESOURCES_DIR, then check it
//   tidewell-art check RESOURCES_DIR               check the files as they are
#include "art.h"
#include "checks.h"
#include "preview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tidewell::art {
namespace {

// The empty store the application store starts from: "SKININFO", version 1, header flag 1, name length 2,
// data size 0, name "tt", "SKINEND".
const char kDescriptor[24] = {'S', 'K', 'I', 'N', 'I', 'N', 'F', 'O', 1,   1,   2,   0,
                              0,   0,   0,   't', 't', 'S', 'K', 'I', 'N', 'E', 'N', 'D'};
const char* kDescriptorFile = "skin/152-descriptor.skin";
const char* kMenuSource = "menuinfo/menus.txt";
const char* kMenuFile = "menuinfo/131-menus.utf16";

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool SavePng(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).path());
    QImageWriter writer(path, "png");
    writer.setQuality(0); // the strongest compression
    return writer.write(image);
}

// UTF-8 with LF (the readable source) to UTF-16 LE with a byte-order mark and CR LF; "#" lines dropped.
bool WriteMenus(const QString& dir) {
    QFile source(dir + "/" + kMenuSource);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(source.readAll());
    QByteArray out("\xFF\xFE", 2);
    for (const QString& line : text.split('\n')) {
        if (line.startsWith('#'))
            continue;
        if (line.contains('\r'))
            return false;
        const QString withEnd = line + "\r\n";
        for (QChar c : withEnd) {
            out.append(static_cast<char>(c.unicode() & 0xFF));
            out.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    // The split leaves one empty piece after the source's final LF.
    if (text.endsWith('\n'))
        out.chop(4);
    return WriteBytes(dir + "/" + kMenuFile, out);
}

std::map<int, QImage> Load(const QString& dir, const std::vector<Picture>& list) {
    std::map<int, QImage> byId;
    for (const Picture& picture : list) {
        QImage image(dir + "/" + QString::fromStdString(picture.file));
        if (!image.isNull())
            byId[picture.id] = image.convertToFormat(QImage::Format_ARGB32);
    }
    return byId;
}

int Check(const QString& dir, const std::vector<Picture>& list) {
    std::string report;
    bool ok = CheckAll(Load(dir, list), report);
    QFile descriptor(dir + "/" + kDescriptorFile);
    if (!descriptor.open(QIODevice::ReadOnly) || descriptor.readAll() != QByteArray(kDescriptor, 24)) {
        report += "FAIL skin descriptor differs from its 24 bytes\n";
        ok = false;
    }
    std::fputs(report.c_str(), stdout);
    std::puts(ok ? "all rules hold" : "some rules fail");
    return ok ? 0 : 1;
}

int Write(const QString& dir, const QString& sheet) {
    std::vector<Picture> all = DrawAll();
    for (const Picture& picture : all)
        if (!SavePng(dir + "/" + QString::fromStdString(picture.file), picture.image)) {
            std::fprintf(stderr, "cannot write %s\n", picture.file.c_str());
            return 1;
        }
    if (!WriteBytes(dir + "/" + kDescriptorFile, QByteArray(kDescriptor, 24)) || !WriteMenus(dir)) {
        std::fputs("cannot write the descriptor or the menu definitions\n", stderr);
        return 1;
    }
    if (!sheet.isEmpty() && !SavePng(sheet, ContactSheet(all, Load(dir, all)))) {
        std::fputs("cannot write the contact sheet\n", stderr);
        return 1;
    }
    return Check(dir, all);
}

} // namespace
} // namespace tidewell::art

int main(int argc, char** argv) {
    // Offscreen, so that the tool runs without a display; fonts are needed for the contact sheet only.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == "write")
        return tidewell::art::Write(args[2], args.size() >= 4 ? args[3] : QString());
    if (args.size() == 3 && args[1] == "check")
        return tidewell::art::Check(args[2], tidewell::art::DrawAll());
    std::fputs("usage: tidewell-art write RESOURCES_DIR [SHEET.png] | check RESOURCES_DIR\n", stderr);
    return 2;
}
