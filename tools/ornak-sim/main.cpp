// ornak-sim: an ОРНАК-ТР5 instrument on a pseudo-terminal, speaking the instrument's wire protocol,
// for tests, demonstrations and benchmarks of the program without the instrument itself.
#include "instrument.h"
#include "ptyline.h"

#include "transfer/transferfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace darni;

namespace {

// Written only by onSignal and polled by serve on each pass; volatile sig_atomic_t is the type a
// signal handler may set while the loop still sees the change.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// How long serve waits for a request when nothing is queued; with an answer queued it waits 1 ms,
// so sendDue runs often.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// Everything parseOptions read from the command line; an empty path means that option was not
// given.
struct Options
{
    sim::GeneratorSettings generator;
    QString imageFile;
    QString dumpFile;
    QString linkPath;
    bool noData = false;
    bool fullSpeed = false;
    sim::Faults faults;
};

const char* const kDescription = R"(Прибор ОРНАК-ТР5 на псевдотерминале.

Печатает устройство, к которому подключаться ("ornak-sim: /dev/pts/N"), и отвечает, как прибор:
на 'V' — кадром сведений о приборе, на 'N' — кадром памяти, в кодировке линии прибора и с
темпом линии 9600 бод 8N2 (около 873 знаков в секунду), если не задано --full-speed.
Программу направляют на это устройство переменной DARNI_COM1 (или DARNI_COM2) или через --link.

Память создается (--records, --seed: три вида прозвучивания, материалы, типы изделий, серии,
время измерений по порядку, два блока вперемежку) или берется из сохраненной передачи (--image,
файл, который пишет 'darni-cli receive --save-image').)";

// QCommandLineParser::process handles --help, --version and unknown options itself and ends the
// program; a bad --records or --bad-checksum prints a line to stderr and returns nothing, which
// main turns into exit code 2.
std::optional<Options> parseOptions(const QCoreApplication& app)
{
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromUtf8(kDescription));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("Записей в первом и втором блоке (по умолчанию 12,5)."),
                                     QStringLiteral("A,B"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Начальное число для создаваемых записей (по умолчанию 1)."),
                                  QStringLiteral("N"));
    const QCommandLineOption image(QStringLiteral("image"), QStringLiteral("Отдавать память из сохраненной передачи."),
                                   QStringLiteral("ФАЙЛ"));
    const QCommandLineOption dump(QStringLiteral("dump-image"),
                                  QStringLiteral("Записать память, какой ее получит программа после удачной "
                                                 "передачи, в ФАЙЛ (формат сохраненной передачи) и продолжать."),
                                  QStringLiteral("ФАЙЛ"));
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Сделать еще и символическую ссылку ПУТЬ на устройство."),
                                  QStringLiteral("ПУТЬ"));
    const QCommandLineOption fullSpeed(QStringLiteral("full-speed"),
                                       QStringLiteral("Передавать так быстро, как принимает линия."));
    const QCommandLineOption deviceType(QStringLiteral("device-type"),
                                        QStringLiteral("Сообщать этот тип прибора вместо 1."), QStringLiteral("N"));
    const QCommandLineOption badChecksum(
        QStringLiteral("bad-checksum"),
        QStringLiteral("Испортить контрольную сумму кадра 'header' (сведения) или 'memory' (память)."),
        QStringLiteral("КАДР"));
    const QCommandLineOption restart(QStringLiteral("restart-in-memory"),
                                     QStringLiteral("Прервать первый кадр памяти на середине знаком 'Z'."));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Никогда не отвечать."));
    const QCommandLineOption noData(QStringLiteral("no-data"),
                                    QStringLiteral("Пустая память: произведение слов длины равно 0."));
    const QCommandLineOption odd(QStringLiteral("odd-payload"),
                                 QStringLiteral("Лишний одиночный знак полубайта в кадре памяти."));
    const QCommandLineOption endWithoutStart(QStringLiteral("end-without-start"),
                                             QStringLiteral("Отвечать на 'V' знаком 'P' без 'S'."));
    const QCommandLineOption append(QStringLiteral("append-after-transfer"),
                                    QStringLiteral("Измерять еще K записей после каждого отданного кадра памяти."),
                                    QStringLiteral("K"));
    p.addOptions({records, seed, image, dump, link, fullSpeed, deviceType, badChecksum, restart, silent, noData, odd,
                  endWithoutStart, append});
    p.process(app);

    Options o;
    if (p.isSet(records)) {
        const QStringList ab = p.value(records).split(QLatin1Char(','));
        bool okA = false;
        bool okB = false;
        // The comma operators assign each count before testing it, and the chain stops at the
        // first failure: 12,5 gives 12 and 5, while 12, 12,x, -1,5 and 70000,1 are all refused.
        if (ab.size() != 2 || (o.generator.countA = ab[0].toInt(&okA), !okA) ||
            (o.generator.countB = ab[1].toInt(&okB), !okB) || o.generator.countA < 0 || o.generator.countB < 0 ||
            o.generator.countA > 0xFFFF || o.generator.countB > 0xFFFF) {
            std::fprintf(stderr, "ornak-sim: --records ждет два числа A,B от 0 до 65535\n");
            return std::nullopt;
        }
    }
    if (p.isSet(seed))
        o.generator.seed = p.value(seed).toUInt();
    o.imageFile = p.value(image);
    o.dumpFile = p.value(dump);
    o.linkPath = p.value(link);
    o.fullSpeed = p.isSet(fullSpeed);
    // Only the low eight bits of the number are kept, so 257 reports type 1.
    if (p.isSet(deviceType))
        o.faults.deviceType = static_cast<std::uint8_t>(p.value(deviceType).toUInt());
    if (p.isSet(badChecksum)) {
        const QString which = p.value(badChecksum);
        // Exactly one of the two flags is set, and only for the exact words header or memory;
        // anything else is refused below.
        o.faults.badHeaderChecksum = which == QStringLiteral("header");
        o.faults.badMemoryChecksum = which == QStringLiteral("memory");
        if (!o.faults.badHeaderChecksum && !o.faults.badMemoryChecksum) {
            std::fprintf(stderr, "ornak-sim: --bad-checksum ждет 'header' или 'memory'\n");
            return std::nullopt;
        }
    }
    o.faults.restartInMemory = p.isSet(restart);
    o.faults.silent = p.isSet(silent);
    o.noData = p.isSet(noData);
    o.faults.oddPayload = p.isSet(odd);
    o.faults.endWithoutStart = p.isSet(endWithoutStart);
    // An unset --append-after-transfer gives an empty value, which toInt reads as 0.
    o.faults.appendAfterTransfer = p.value(append).toInt();
    return o;
}

// --no-data wins over --image and --records, keeping only the seed; an image is loaded inside
// main's try block, so a load that throws ends the program with code 1.
sim::InstrumentMemory memoryFor(const Options& o)
{
    if (o.noData)
        return sim::InstrumentMemory::generated({0, 0, o.generator.seed});
    if (!o.imageFile.isEmpty())
        return sim::InstrumentMemory::fromTransfer(transfer::loadTransferFile(o.imageFile).transfer);
    return sim::InstrumentMemory::generated(o.generator);
}

// Runs until a signal sets g_stop: each received character is handed to the instrument, any
// non-empty answer replaces what is still queued, and sendDue runs on every pass, so a queued
// answer keeps going out even while nothing arrives.
void serve(sim::Instrument& instrument, sim::PtyLine& line)
{
    while (!g_stop) {
        const QByteArray received = line.receive(line.hasQueued() ? std::chrono::milliseconds(1) : kPollInterval);
        for (const char c : received) {
            const QByteArray answer = instrument.answer(c);
            if (answer.isEmpty())
                continue;
            line.dropQueued(); // a new request starts the instrument's answer afresh
            line.queue(answer);
        }
        line.sendDue();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ornak-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DARNI_VERSION));
    // Its help is Russian, Qt's own lines of it too.
    QTranslator qtTexts;
    // When the translation does not load, Qt's own texts are simply left untranslated.
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    const auto options = parseOptions(app);
    if (!options)
        return 2;
    try {
        // Built before the line opens, so a bad image fails before any device is printed.
        sim::Instrument instrument(memoryFor(*options), options->faults);
        // The dump is the instrument's memory as a transfer, written once before serving starts.
        if (!options->dumpFile.isEmpty())
            transfer::saveTransferFile(options->dumpFile, instrument.memory().asTransfer());
        // Pacing is asked for unless --full-speed is set.
        sim::PtyLine line(!options->fullSpeed);
        if (!options->linkPath.isEmpty()) {
            // A file left at the link path is removed first, since QFile::link does not replace an
            // existing file.
            QFile::remove(options->linkPath);
            if (!QFile::link(line.devicePath(), options->linkPath))
                throw std::runtime_error("не удалось сделать ссылку " + options->linkPath.toStdString());
        }
        // Handlers go in only after setup, so a signal before this point ends the program the
        // default way; after it, SIGTERM and SIGINT just stop the serve loop.
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        // The device is printed and then flushed, so a process reading stdout through a pipe gets
        // the path at once rather than when the buffer fills.
        std::printf("ornak-sim: %s\n", line.devicePath().toLocal8Bit().constData());
        std::fflush(stdout);
        serve(instrument, line);
        // After a signal the loop returns here, and the link made above is removed.
        if (!options->linkPath.isEmpty())
            QFile::remove(options->linkPath);
    } catch (const std::exception& e) {
        // Any exception from setup or serving ends with its message and exit code 1.
        std::fprintf(stderr, "ornak-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
