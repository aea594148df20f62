// Saved transfers: written, read back, and refused when damaged.
#include "instrumentmemory.h"
#include "transfer/transferfile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using namespace darni;

namespace {

TEST(SavedTransfer, RoundTripsAndServesTheSameMemory)
{
    const auto memory = sim::InstrumentMemory::generated({7, 3, 9});
    const transfer::Transfer saved = memory.asTransfer();
    // The encoded bytes are exactly what a saved transfer file holds, so decoding them must give
    // back the same header payload and image.
    const QByteArray bytes = transfer::encodeSavedTransfer(saved);
    const auto back = transfer::decodeSavedTransfer(bytes);
    // The decode result is empty on refusal, so stop here before dereferencing it.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->transfer.header.payload, saved.header.payload);
    EXPECT_EQ(back->transfer.image, saved.image);

    // The simulator serves a saved transfer as the same memory.
    const auto again = sim::InstrumentMemory::fromTransfer(back->transfer);
    // Handed to the simulator, the decoded transfer must yield byte-identical image and header
    // payloads, so a saved file can stand in for a live instrument.
    EXPECT_EQ(again.imagePayload(), memory.imagePayload());
    EXPECT_EQ(again.headerPayload(), memory.headerPayload());
}

TEST(SavedTransfer, DamagedFilesAreRefused)
{
    const QByteArray good = transfer::encodeSavedTransfer(sim::InstrumentMemory::generated({2, 1, 1}).asTransfer());
    QByteArray wrongMagic = good;
    wrongMagic[0] = 'X';
    QByteArray wrongVersion = good;
    // Byte 8 holds the format version (it is set to 1 below), and 3 is not a version the reader
    // accepts.
    wrongVersion[8] = 3;
    QByteArray flipped = good;
    // The last four bytes are the CRC-32 (they are chopped off for version 1 below), so this flip
    // leaves the layout intact and only the checksum can catch it.
    flipped[good.size() - 10] = static_cast<char>(flipped[good.size() - 10] ^ 0x01); // a bit of the image
    QByteArray hugeImage = good;
    // This puts 0x7F into a header byte at a fixed offset, so the image size the file declares
    // goes beyond what a transfer may hold.
    hugeImage[8 + 2 + 2 + 13 + 3] = '\x7F';
    // Both one byte missing and one byte extra are refused, so the length must match exactly what
    // the header declares.
    for (const auto& [what, bytes] :
         std::vector<std::pair<const char*, QByteArray>>{{"empty", QByteArray()},
                                                         {"wrong magic", wrongMagic},
                                                         {"wrong version", wrongVersion},
                                                         {"cut short", good.left(good.size() - 1)},
                                                         {"trailing bytes", good + 'x'},
                                                         {"a bit flipped", flipped},
                                                         {"an image beyond the capacity", hugeImage}})
        EXPECT_FALSE(transfer::decodeSavedTransfer(bytes)) << what;
}

TEST(SavedTransfer, FilesOfTheFirstVersionReadWithoutAChecksum)
{
    const transfer::Transfer saved = sim::InstrumentMemory::generated({2, 1, 1}).asTransfer();
    QByteArray first = transfer::encodeSavedTransfer(saved);
    first.chop(4); // no CRC-32
    first[8] = 1;  // version 1
    // A version 1 file has no CRC, and it is still read.
    const auto back = transfer::decodeSavedTransfer(first);
    ASSERT_TRUE(back);
    // The flag tells the caller that this image was not verified against a checksum.
    EXPECT_FALSE(back->checksummed);
    EXPECT_EQ(back->transfer.image, saved.image);
    // The current encoder always writes the checksum, so its output reads back as checksummed.
    EXPECT_TRUE(transfer::decodeSavedTransfer(transfer::encodeSavedTransfer(saved))->checksummed);
}

TEST(SavedTransfer, TransfersAreCheckedAsTheInstrumentLinkChecksThem)
{
    const transfer::Transfer good = sim::InstrumentMemory::generated({3, 2, 5}).asTransfer();
    // A transfer with no problem gives nullopt, and a problem comes back as a message that must
    // not be empty.
    EXPECT_EQ(transfer::transferProblem(good), std::nullopt);

    transfer::Transfer otherDevice = good;
    otherDevice.header.deviceType = 0;
    transfer::Transfer allOnes = good;
    // Every byte of the image is 0xFF, though the image keeps its size.
    allOnes.image.assign(std::vector<std::uint8_t>(good.image.size(), 0xFF));
    transfer::Transfer cut = good;
    cut.image.setSize(cut.image.size() / 2);
    for (const auto& [what, received] : std::vector<std::pair<const char*, const transfer::Transfer*>>{
             {"device type 0", &otherDevice}, {"every byte 0xFF", &allOnes}, {"memory cut short", &cut}}) {
        const auto problem = transfer::transferProblem(*received);
        // ASSERT rather than EXPECT, because the next line dereferences the problem.
        ASSERT_TRUE(problem) << what;
        EXPECT_FALSE(problem->isEmpty()) << what;
    }
}

TEST(SavedTransfer, OnlyRegularFilesOfAPossibleSizeAreRead)
{
    QTemporaryDir dir;
    // A device file, a directory and a missing path must all throw, each with a message that names
    // the path.
    for (const QString& path : {QStringLiteral("/dev/zero"), dir.path(), dir.filePath(QStringLiteral("none"))}) {
        try {
            (void)transfer::loadTransferFile(path);
            // Reached only if loading did not throw.
            ADD_FAILURE() << "read " << path.toStdString();
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        }
    }
    QFile big(dir.filePath(QStringLiteral("big.img")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The file is one byte longer than the largest saved transfer allowed, and loading it must
    // throw as well.
    ASSERT_TRUE(big.resize(transfer::largestSavedTransfer() + 1));
    big.close();
    EXPECT_THROW((void)transfer::loadTransferFile(big.fileName()), std::runtime_error);
}

} // namespace

// Every transfer kept beside a table, in "Передачи" or as a rescue, gets a file of its own: two within
// one second (two failed appends, say) never share one, and a file that appeared under the name is
// left as it was.
TEST(SavedTransfer, EveryKeptTransferKeepsAFileOfItsOwn)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("t.db"));
    const transfer::Transfer first = sim::InstrumentMemory::generated({3, 2, 1}).asTransfer();
    const transfer::Transfer second = sim::InstrumentMemory::generated({4, 1, 2}).asTransfer();

    // Both archive calls get the same moment, so the second file name must differ by something
    // other than its time, here a "-2" suffix.
    const QDateTime when = QDateTime::currentDateTime();
    const QString a = transfer::archiveTransfer(table, transfer::encodeSavedTransfer(first), when);
    const QString b = transfer::archiveTransfer(table, transfer::encodeSavedTransfer(second), when);
    EXPECT_NE(a, b);
    EXPECT_TRUE(b.endsWith(QStringLiteral("-2.ornakimg"))) << b.toStdString();
    EXPECT_TRUE(transfer::isKeptTransfer(a));

    std::vector<QString> rescued;
    // The first transfer is rescued twice, so even identical content must get distinct files.
    for (const auto* t : {&first, &second, &first})
        rescued.push_back(transfer::rescueTransfer(table, *t));
    std::sort(rescued.begin(), rescued.end());
    // After sorting, std::unique returns end() only when no two rescue paths are equal.
    EXPECT_EQ(std::unique(rescued.begin(), rescued.end()), rescued.end()) << "a rescue written over another";
    // Loading each archive back must give its own image, which shows the two files were not mixed
    // up or overwritten.
    for (const auto& [path, expected] : {std::pair{a, &first}, std::pair{b, &second}}) {
        const auto back = transfer::loadTransferFile(path);
        EXPECT_EQ(back.transfer.image, expected->image) << path.toStdString();
        EXPECT_TRUE(transfer::isSavedTransferFile(path));
    }
    // isKeptTransfer tells an archived transfer from a rescue: it was true for a, and it is false
    // here.
    EXPECT_FALSE(transfer::isKeptTransfer(rescued.front()));
}
