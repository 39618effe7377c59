#pragma once

// What a conversion writes besides the glyph document: a document sink receives the document's
// bytes as they are written and makes of them what it will (the Unicode text, the Unicode RTF,
// ...). The converter knows nothing of what a sink does; the output formats implement it
// (outputs/) and are asked for by name (outputs/Registry.h).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace acip {

// A unit of the document that the converter writes again as it wrote it before (a syllable
// from its cache): its bytes, and a number that names it, the same each time the same unit is
// written while the cache keeps it, for a sink that keeps what it made of a unit; and the
// number of the unit that will likely come next, so that the sink may start loading what it
// keeps of that one.
struct ReplayedUnit {
    static constexpr std::size_t kMaxBytes = 17;
    static constexpr std::uint32_t kIds = 65536;        // ids are below this
    static constexpr std::uint32_t kNone = UINT32_MAX;  // no unit is known to come next
    const char* bytes = nullptr;  // kMaxBytes readable: the unit's length, then zero bytes
    std::size_t length = 0;
    std::uint32_t id = 0;
    std::uint32_t next = kNone;

    std::string_view Bytes() const { return {bytes, length}; }
};

// An output of a conversion besides the document: a format of the registry, by name
// ("unicode", "unicode-rtf" ...), and the file it goes to.
struct OutputFile {
    std::string format;
    std::string path;
};

class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    // The next bytes of the document.
    virtual void Write(std::string_view document) = 0;
    // The next bytes of the document are a replayed unit.
    virtual void Repeated(const ReplayedUnit& unit) { Write(unit.Bytes()); }
    // The next bytes of the document are these replayed units, one after the other.
    virtual void RepeatedRun(std::span<const ReplayedUnit> units)
    {
        for (const ReplayedUnit& unit : units) Repeated(unit);
    }
    // The next byte of text is a digit of Tibetan text, a numeral, which the document writes as
    // a Latin digit; what the document's bytes do not tell (a digit of a bracketed passage or a
    // folio marker is written alike and stays Latin).
    virtual void Numeral() {}
    // A folio marker has just been written: the syllable mark that the document writes after it
    // is no Tibetan spelling.
    virtual void FolioMarker() {}
    // The document has ended: the sink writes what it still holds.
    virtual void Finish() = 0;
};

// Passes on to another sink the document's bytes and its replayed units alone, without what the
// converter tells besides (which digits are numerals, where a folio marker ends): it makes what a
// reader of the document file afterwards makes of it, as the checks of that reading compare.
class BytesOnlySink final : public DocumentSink {
public:
    explicit BytesOnlySink(DocumentSink& sink) : sink_(sink) {}
    void Write(std::string_view document) override { sink_.Write(document); }
    void Repeated(const ReplayedUnit& unit) override { sink_.Repeated(unit); }
    void Finish() override { sink_.Finish(); }

private:
    DocumentSink& sink_;
};

}  // namespace acip
