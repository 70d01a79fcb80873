// One class for the binary data files: grade records (.grd), fingerprints (.fng), assays (.asy)
// and element tables with units (.asy2). Every kind shares one head; the body follows the file
// type. Load reads into a copy of the record and keeps it only when the whole file was sound.
#pragma once
#include "common/BinaryFile.h"
#include "common/SampleInfo.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CDataFile : public CBinaryFile {
public:
    enum FileType {
        kFingerprint = 3,
        kGrade = 4,
        kAssay = 16,
        kNameTableOnly = 18,
        kHeadingOnly = 19,
        kEmptyBody = 21,
        kElementTableWithUnits = 34,
    };
    static constexpr int kCurrentVersion = 14;
    static constexpr int kElementSlots = 100;
    static constexpr int kMaxSections = 2;
    static constexpr int kNoName = 255;
    static constexpr int kHeaderBlockSize = 72;
    static constexpr int kReservedSize = 40;
    static constexpr int kBeams = 4;

    struct Section {
        std::u16string name;
        std::vector<std::u16string> items;
        std::vector<float> first, second, third, fourth, fifth;
        float secondReal = 0.0f;
        std::u16string label1, label2;
    };

    // Everything a file holds; Load fills a copy and swaps it in on success.
    struct Record {
        int version = kCurrentVersion;
        plat::SYSTEMTIME time{};
        std::array<std::uint8_t, kHeaderBlockSize> header{};
        std::array<float, kMaxSections> sectionReal{};
        int fileType = 0;
        int kind = 0;
        int headerValue = 1;
        int sectionCount = 0;
        std::array<Section, kMaxSections> sections;  // section 0's labels: the main elements
        std::vector<float> slotFirst, slotSecond;
        std::vector<std::u16string> slotUnit;
        int optionBits = 3;
        int optionFlag = 0;
        std::u16string freeText;
        std::vector<float> assayValues;
        std::vector<std::u16string> names;    // the name table
        std::vector<std::u16string> entries;  // texts that refer to names by index
        std::vector<std::u16string> textList;
        std::vector<float> realList;
        std::vector<float> pairedFirst, pairedSecond;
        std::vector<std::uint8_t> optionBytes;
        bool optionBytesFlag = false;
        std::vector<std::pair<std::u16string, float>> namedReals;
        std::vector<std::pair<std::u16string, std::u16string>> textPairs;
        CSampleInfo sampleInfo;
        std::vector<std::pair<std::u16string, std::u16string>> secondTextPairs;
        std::array<std::u16string, 3> texts;
        std::array<std::uint8_t, kReservedSize> reserved{};
        std::array<std::int32_t, kBeams> minTestTime{};  // milliseconds, -1 = not set
        std::array<std::int32_t, kBeams> maxTestTime{};
        float gradeReal = -1.0f;
    };

    CDataFile(int fileType, int kind, std::u16string path);
    ~CDataFile() override;

    void Reset();
    // Closes the file, stores the type and gives the path the type's extension.
    void SetFileType(int fileType);
    int GetFileType() const { return m_record.fileType; }
    int GetKind() const { return m_record.kind; }
    int GetVersion() const { return m_record.version; }

    // Writes the whole record (version 14) to the file opened with OpenWrite.
    void Save();
    // Reads the record from the file opened with OpenRead. False with an error code when the
    // version is not 1 to 14, an end mark is wrong, the file ends early or a count, index or
    // length does not fit; the record is then unchanged.
    bool Load();

    const Record& GetRecord() const { return m_record; }
    Record& GetRecord() { return m_record; }

    plat::SYSTEMTIME GetTimeStamp() const { return m_record.time; }
    void SetTimeStamp(const plat::SYSTEMTIME& time) { m_record.time = time; }
    void SetTimeStampNow() { m_record.time = CurrentLocalTime(); }
    // The time stamp as seconds since 1970 (local time fields), as the record pages keep it.
    std::int64_t GetCreationTime() const;
    void SetCreationTime(std::int64_t seconds);

    // Element slots, indexed by atomic number (99: the light elements).
    int GetSlotCount() const { return static_cast<int>(m_record.slotFirst.size()); }
    // 100 slots, values 0; units kept where present, empty otherwise.
    void ResizeElementSlots();
    float GetFirstValue(int slot) const;
    float GetSecondValue(int slot) const;
    std::u16string GetUnit(int slot) const;
    bool SetFirstValue(int slot, float value);
    bool SetSecondValue(int slot, float value);
    bool SetUnit(int slot, std::u16string unit);
    // The same slots by the names the library and calibration pages use.
    float GetConcentration(int element) const { return GetFirstValue(element); }
    float GetError(int element) const { return GetSecondValue(element); }
    using CBinaryFile::GetError;  // the error code
    int GetPrimaryValueCount() const { return GetSlotCount(); }
    int GetSecondaryValueCount() const { return GetSlotCount(); }

    std::u16string GetMainElement(int which) const;
    void SetMainElement(int which, std::u16string symbol);
    int GetOptionBits() const { return m_record.optionBits; }
    void SetOptionBits(int bits) { m_record.optionBits = bits; }
    int GetOptionFlag() const { return m_record.optionFlag; }
    void SetOptionFlag(int flag) { m_record.optionFlag = flag; }
    float GetGradeReal() const { return m_record.gradeReal; }
    void SetGradeReal(float value) { m_record.gradeReal = value; }
    // Beams 1 to 4.
    std::int32_t GetMinTestTime(int beam) const;
    std::int32_t GetMaxTestTime(int beam) const;
    void SetTestTimes(int beam, std::int32_t minimum, std::int32_t maximum);

private:
    bool LoadInto(Record& r);
    bool LoadGeneralBody(Record& r, bool& stopAfterNames);
    bool LoadExtras(Record& r);
    void SaveGeneralBody();
    void SaveExtras();
    bool HasEnough(std::uint32_t count, std::uint32_t bytesEach);
    bool Fail();

    Record m_record;
};
