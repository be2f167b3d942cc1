// SPDX-License-Identifier: GPL-3.0-or-later
#include "deflate/Deflater.h"
#include "files/OutputFile.h"
#include "zip/StreamedEntry.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <vector>
#include <zlib.h>

namespace {

// Fills the buffer with the low byte of each value from a generator seeded with the given seed, so
// every run sees the same near-incompressible bytes for the same seed and size.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(rng.generate() & 0xff);
    return data;
}

/// Text of words drawn at random: compresses well, but only with real work.
QByteArray textBytes(qsizetype size, quint32 seed)
{
    // Ten words, matching the bound of ten in the draw below; a word added here without raising
    // that bound would never be drawn.
    static const char* const words[] = {"backup", "archive", "folder ", "item", "catalogue\n",
                                        "the ",   "of ",     "1999",    "and ", "letters, "};
    QByteArray data;
    QRandomGenerator rng(seed);
    while (data.size() < size)
        data += words[rng.bounded(10)];
    // Whole words are appended until the size is reached, so the last one may overshoot; cutting
    // the tail makes the result exactly size bytes.
    data.truncate(size);
    return data;
}

/// Inflates a raw deflate stream with zlib; fails the test unless it is exactly one complete stream.
QByteArray inflateRaw(const QByteArray& stream)
{
    // Zero-initialising leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    z_stream s{};
    // A window of -15 selects raw deflate with a 32 KiB window and no zlib header or checksum, the
    // framing a zip entry uses.
    if (inflateInit2(&s, -15) != Z_OK)
        return {};
    QByteArray out;
    std::vector<char> buffer(1 << 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    s.avail_in = uInt(stream.size());
    int rc = Z_OK;
    // Each pass drains up to 64 KiB of output; inflate returns Z_OK as long as it is still making
    // progress.
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buffer.data());
        s.avail_out = uInt(buffer.size());
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buffer.data(), qsizetype(buffer.size() - s.avail_out));
        // Z_BUF_ERROR with no input left means the input ran out before the final block ended;
        // breaking here stops an endless loop and leaves rc marking the failure.
        if (rc == Z_BUF_ERROR && s.avail_in == 0)
            break;
    }
    // Input still unread after Z_STREAM_END means bytes trail the stream; the count is saved
    // before inflateEnd releases the state.
    const uInt left = s.avail_in;
    inflateEnd(&s);
    if (rc != Z_STREAM_END || left != 0) {
        qWarning("zlib: %d, %u bytes left over", rc, left);
        // A sentinel text rather than an empty array, so the comparison fails even when the
        // expected data is empty.
        return QByteArray("<not one complete stream>");
    }
    return out;
}

/// Block boundaries of a raw deflate stream as zlib sees them: where the last block begins and where
/// the stream ends, in bits.
bool zlibBlockBounds(const QByteArray& stream, uint64_t& lastBlock, uint64_t& end)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return false;
    std::vector<char> buffer(1 << 20);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    s.avail_in = uInt(stream.size());
    // Boundaries in bits, starting with the start of the first block; inflate reports that start
    // again, and the duplicate check below drops it.
    std::vector<uint64_t> bounds{0};
    int rc = Z_OK;
    while (rc == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buffer.data());
        s.avail_out = uInt(buffer.size());
        // Z_BLOCK makes inflate return at every block boundary, so no boundary is skipped.
        rc = inflate(&s, Z_BLOCK);
        // zlib sets bit 128 of data_type when it stopped just after an end-of-block code or just
        // after the stream header, and puts the unused bit count of the last input byte in the low
        // three bits.
        if (s.data_type & 128) {
            // Bytes taken times eight minus the unused bits: after 10 bytes with 3 bits unused,
            // the boundary is at bit 77.
            const uint64_t at = uint64_t(s.total_in) * 8 - (s.data_type & 7);
            if (bounds.empty() || bounds.back() != at)
                bounds.push_back(at);
        }
    }
    inflateEnd(&s);
    // A complete stream gives at least the start and the end of its final block; fewer means no
    // block was read.
    if (rc != Z_STREAM_END || bounds.size() < 2)
        return false;
    // The boundary before the end is where the final block begins; for a one-block stream that is
    // 0.
    lastBlock = bounds[bounds.size() - 2];
    end = bounds.back();
    return true;
}

QByteArray zlibDeflate(const QByteArray& data, int level, int memLevel, int strategy)
{
    z_stream s{};
    // A memLevel of 1 gives the compressor small internal buffers and so many small blocks, which
    // one row below relies on.
    deflateInit2(&s, level, Z_DEFLATED, -15, memLevel, strategy);
    // deflateBound gives the most output this input can need, so one Z_FINISH call completes the
    // stream and the buffer is then cut to total_out.
    QByteArray out(qsizetype(deflateBound(&s, uLong(data.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.truncate(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

const unsigned char* bytes(const QByteArray& a)
{
    // findStreamEnd takes unsigned bytes, while QByteArray holds char.
    return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

// Each _data slot fills a table whose rows QTest feeds, one at a time, to the slot of the same
// name without the suffix.
class TestDeflater : public QObject
{
    Q_OBJECT
private slots:
    void walkFindsTheLastBlockAndTheEnd_data();
    void walkFindsTheLastBlockAndTheEnd();
    void walkRejectsWhatIsNotOneStream_data();
    void walkRejectsWhatIsNotOneStream();
    void estimateSeparatesCompressibleData_data();
    void estimateSeparatesCompressibleData();
    void openPiecesEndOnAByteBoundary();
    void piecesJoinIntoOneEntry_data();
    void piecesJoinIntoOneEntry();
};

void TestDeflater::walkFindsTheLastBlockAndTheEnd_data()
{
    QTest::addColumn<QByteArray>("stream");
    // Data where blocks of every type appear: text, random stretches (stored blocks), zeros.
    const QByteArray mixed = textBytes(300000, 1) + randomBytes(150000, 2) + QByteArray(100000, '\0') +
                             textBytes(200000, 3) + randomBytes(7, 4);
    // Four levels of the project's compressor, each row closing the stream with a final block.
    for (int level : {1, 6, 9, 12}) {
        std::string piece;
        // true asks for a final block, so the piece is one complete stream that findStreamEnd can
        // walk.
        QVERIFY(Deflater::compressPiece(level, mixed.constData(), size_t(mixed.size()), true, piece));
        QTest::addRow("libdeflate level %d", level) << QByteArray(piece.data(), qsizetype(piece.size()));
    }
    // Z_FIXED forces fixed Huffman codes, Z_HUFFMAN_ONLY turns off matching, and level 0 below
    // emits only stored blocks.
    QTest::newRow("zlib, fixed codes") << zlibDeflate(mixed, 6, 8, Z_FIXED);
    QTest::newRow("zlib, Huffman only") << zlibDeflate(mixed, 6, 8, Z_HUFFMAN_ONLY);
    QTest::newRow("zlib, many small blocks") << zlibDeflate(mixed, 9, 1, Z_DEFAULT_STRATEGY);
    QTest::newRow("zlib, stored") << zlibDeflate(mixed, 0, 8, Z_DEFAULT_STRATEGY);
    // Even empty input yields one final block, so the last block begins at bit 0.
    QTest::newRow("zlib, empty") << zlibDeflate(QByteArray(), 6, 8, Z_DEFAULT_STRATEGY);
    QTest::newRow("zlib, one byte") << zlibDeflate("x", 9, 8, Z_DEFAULT_STRATEGY);
}

void TestDeflater::walkFindsTheLastBlockAndTheEnd()
{
    QFETCH(QByteArray, stream);
    // last starts at 1, not 0: for a one-block stream zlib puts the last block at bit 0, so a pass
    // proves findStreamEnd wrote it.
    uint64_t zlibLast = 0, zlibEnd = 0, last = 1, end = 0;
    QVERIFY(zlibBlockBounds(stream, zlibLast, zlibEnd));
    QVERIFY(Deflater::findStreamEnd(bytes(stream), size_t(stream.size()), last, end));
    QCOMPARE(last, zlibLast);
    QCOMPARE(end, zlibEnd);
}

void TestDeflater::walkRejectsWhatIsNotOneStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    // A valid stream that the broken rows below cut or extend.
    const QByteArray good = zlibDeflate(textBytes(100000, 5), 9, 8, Z_DEFAULT_STRATEGY);
    QTest::newRow("empty") << QByteArray();
    // Dropping two bytes leaves the final block unfinished.
    QTest::newRow("cut short") << good.left(good.size() - 2);
    // A complete stream followed by one byte must be refused as well.
    QTest::newRow("bytes after the end") << good + QByteArray(1, '\0');
    QTest::newRow("reserved block type") << QByteArray("\x07\0\0\0", 4);
    QTest::newRow("stored length check wrong") << QByteArray("\x01\x02\x00\xfd\xfe\x41\x42", 7);
    QTest::newRow("stored longer than the data") << QByteArray("\x01\x09\x00\xf6\xff\x41\x42", 7);
    // The header byte of the only block is replaced so the block is no longer the final one.
    QTest::newRow("no final block")
        << zlibDeflate(QByteArray(), 6, 8, Z_DEFAULT_STRATEGY).replace(0, 1, "\x02");
}

void TestDeflater::walkRejectsWhatIsNotOneStream()
{
    QFETCH(QByteArray, stream);
    uint64_t last = 0, end = 0;
    // Every row must be refused; last and end are not checked after a refusal.
    QVERIFY(!Deflater::findStreamEnd(bytes(stream), size_t(stream.size()), last, end));
}

void TestDeflater::estimateSeparatesCompressibleData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("worth");
    QTest::addColumn<bool>("shrinks");
    // 2 MiB of noise shared by several rows; QByteArray(noise) below gives each row its own copy
    // to change, leaving noise as it is.
    const QByteArray noise = randomBytes(2 << 20, 7);
    const QByteArray block = randomBytes(16384, 8);
    // worth is what worthCompressing estimates, shrinks is whether compressWhole really produces
    // smaller output.
    QTest::newRow("random") << noise << false << false;
    QTest::newRow("text") << textBytes(1 << 20, 9) << true << true;
    QTest::newRow("zeros") << QByteArray(1 << 20, '\0') << true << true;
    // 64 KiB of text at offset 1 MiB fills one thirty-second of the 2 MiB buffer, so the estimate
    // has to notice a local stretch.
    QTest::newRow("random with 64 KiB of text inside")
        << QByteArray(noise).replace(1 << 20, 65536, textBytes(65536, 10)) << true << true;
    // Base64 has few repeats, but its bytes take six bits: the piece that holds it is worth compressing,
    // though over the whole buffer it saves less than the estimate asks for.
    QTest::newRow("random with 64 KiB of base64 inside")
        << QByteArray(noise).append(noise).replace(3 << 20, 65536, randomBytes(49152, 14).toBase64()) << true
        << true;
    QTest::newRow("random with a few bytes of text inside")
        << QByteArray(noise).replace(1 << 20, 200, textBytes(200, 11)) << false << false;
    // A 16 KiB block 64 times over is 1 MiB, each copy 16 KiB after the previous one and so within
    // deflate's 32 KiB window.
    QTest::newRow("random block repeated within the window") << block.repeated(64) << true << true;
    // Every byte value equally often, yet bytes repeat in runs of four: matches are what saves.
    QByteArray quads;
    // 256 KiB of random bytes, each written four times, give 1 MiB.
    for (const char c : randomBytes(1 << 18, 12))
        quads += QByteArray(4, c);
    QTest::newRow("random bytes each four times") << quads << true << true;
    // The estimate says yes for this short buffer, yet 60000 random bytes do not shrink, so
    // compressWhole reports false.
    QTest::newRow("short random buffer: tried anyway") << randomBytes(60000, 13) << true << false;
}

void TestDeflater::estimateSeparatesCompressibleData()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, worth);
    QFETCH(bool, shrinks);
    QCOMPARE(Deflater::worthCompressing(data.constData(), size_t(data.size())), worth);
    std::string out;
    // compressWhole returns whether the output came out smaller; when it returns false the output
    // must stay empty, checked below.
    QCOMPARE(Deflater::compressWhole(9, data.constData(), size_t(data.size()), out), shrinks);
    if (shrinks)
        QCOMPARE(inflateRaw(QByteArray(out.data(), qsizetype(out.size()))), data);
    else
        QVERIFY(out.empty());
}

void TestDeflater::openPiecesEndOnAByteBoundary()
{
    // Pieces of many sizes, so that the last block ends at every bit of its last byte: with three bits
    // or more left the closing stored block begins in them, otherwise in a byte of its own.
    unsigned paddingsSeen = 0;
    // The loop stops once all eight padding counts were seen; 64 seeds is the limit, and the check
    // after the loop fails if a count never appeared.
    for (quint32 seed = 0; seed < 64 && paddingsSeen != 0xff; ++seed) {
        // Sizes step by 997 bytes from 1000, changing the bit length of the final block from seed
        // to seed.
        const QByteArray data = textBytes(1000 + 997 * qsizetype(seed), seed);
        std::string ended, open;
        QVERIFY(Deflater::compressPiece(6, data.constData(), size_t(data.size()), true, ended));
        // false leaves the piece open, without a final block, so further bytes can be appended to
        // it directly.
        QVERIFY(Deflater::compressPiece(6, data.constData(), size_t(data.size()), false, open));
        uint64_t last = 0, end = 0;
        QVERIFY(Deflater::findStreamEnd(reinterpret_cast<const unsigned char*>(ended.data()), ended.size(),
                                        last, end));
        // Unused bits after the end in the last byte, 0 to 7, each set one bit of the mask: 1001
        // bytes ending at bit 8005 leave 3.
        paddingsSeen |= 1u << (ended.size() * 8 - end);
        // An open piece, then an empty final block of fixed codes: one stream.
        QCOMPARE(inflateRaw(QByteArray(open.data(), qsizetype(open.size())) + QByteArray("\x03\x00", 2)),
                 data);
        // The ended piece on its own must also be exactly one complete stream.
        QCOMPARE(inflateRaw(QByteArray(ended.data(), qsizetype(ended.size()))), data);
    }
    QCOMPARE(paddingsSeen, 0xffu);
}

void TestDeflater::piecesJoinIntoOneEntry_data()
{
    // Each row is the list of pieces fed in order, and whether the finished entry ends up deflated
    // rather than stored.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("deflated");
    const qsizetype P = 300000;
    const QByteArray text = textBytes(P, 20), noise = randomBytes(P, 21), zeros(P, '\0');
    QTest::newRow("text") << QList<QByteArray>{text, textBytes(P, 22), textBytes(1000, 23)} << true;
    QTest::newRow("random: stored") << QList<QByteArray>{noise, randomBytes(P, 24), randomBytes(P / 3, 25)}
                                    << false;
    QTest::newRow("text, random, zeros, text")
        << QList<QByteArray>{text, noise, zeros, textBytes(12345, 26)} << true;
    // The first pieces are stored as they come; the text that follows turns the entry into a stream and
    // what was written is framed as stored blocks in place.
    QTest::newRow("random first, then text")
        << QList<QByteArray>{noise, randomBytes(P, 27), text, randomBytes(P, 28)} << true;
    QTest::newRow("zeros last") << QList<QByteArray>{noise, text, zeros} << true;
    // The last piece holds no data yet is the one flagged last, so the entry must still be closed.
    QTest::newRow("empty last piece") << QList<QByteArray>{text, QByteArray()} << true;
    QTest::newRow("random, empty last piece") << QList<QByteArray>{noise, QByteArray()} << false;
    // One empty piece: nothing is written, and the entry stays stored.
    QTest::newRow("nothing at all") << QList<QByteArray>{QByteArray()} << false;
    // A little text after 3 MiB stored: framing those (5 bytes per 64 KiB) would cost more than the text
    // saves.
    QTest::newRow("random, then a little text")
        << QList<QByteArray>{randomBytes(3 << 20, 29), textBytes(100, 30)} << false;
}

void TestDeflater::piecesJoinIntoOneEntry()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, deflated);
    // QTemporaryDir removes the directory and its contents when the slot returns.
    QTemporaryDir dir;
    // encodeName gives the path in the local 8-bit file-name encoding, which OutputFile takes as a
    // std::string.
    const std::string target = QFile::encodeName(dir.filePath("entry")).toStdString();
    OutputFile out;
    QVERIFY(out.create(target, 0644));
    QVERIFY(out.write("head", 4)); // the data does not start at the beginning of the file
    StreamedEntry entry(out);
    QByteArray whole;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QByteArray& piece = pieces[i];
        // Only the final piece asks compressPiece for a closing final block.
        const bool last = i + 1 == pieces.size();
        std::string blocks;
        const bool compressed =
            Deflater::compressPiece(9, piece.constData(), size_t(piece.size()), last, blocks);
        // On failure the output file's error text is printed with the failure.
        QVERIFY2(entry.add(piece.constData(), size_t(piece.size()), compressed ? &blocks : nullptr, last),
                 out.error().c_str());
        whole += piece;
    }
    // size counts only the entry's own bytes, not the four-byte head written before it.
    const uint64_t size = entry.size();
    QCOMPARE(entry.deflated(), deflated);
    // The file is read back only after commit.
    QVERIFY(out.commit());
    QFile file(dir.filePath("entry"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The file must be exactly the head plus the reported size, so nothing lands before or after
    // the entry.
    QCOMPARE(uint64_t(written.size()), 4 + size);
    QCOMPARE(written.left(4), QByteArray("head"));
    const QByteArray data = written.mid(4);
    if (deflated) {
        QCOMPARE(inflateRaw(data), whole);
        // A deflated entry must not cost more than storedSize reports for the whole data.
        QVERIFY(size <= Deflater::storedSize(uint64_t(whole.size())));
    } else {
        QCOMPARE(data, whole);
    }
}

QTEST_GUILESS_MAIN(TestDeflater)
#include "TestDeflater.moc"
