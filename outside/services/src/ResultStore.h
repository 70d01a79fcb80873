// The results database's tables and the storing and loading of results, their element rows
// and spectra. Each result is stored in one transaction: all of it or nothing.
#pragma once
#include "interfaces/QelSystem.h"
#include "SqliteDatabase.h"
#include "interfaces/QelAnalysisResult.h"
#include "interfaces/QelCalCheckResult.h"
#include <string>

class ResultStore {
public:
    // Creates the tables and indexes when missing (and the hand-held's general settings row).
    static bool CreateSchema(SqliteDatabase& db);
    // Stores a result with its elements and spectra; its record id (and an empty test id, the
    // record id as text) is set on the result. -1 when anything failed: nothing is kept then.
    static int Store(SqliteDatabase& db, QelAnalysisResult* result);
    // A calibration check, stored as a result of the calibration-check mode.
    static int StoreCalCheck(SqliteDatabase& db, QelCalCheckResult* result);
    // Fills the result from the row of that id; false when there is none.
    static bool Load(SqliteDatabase& db, int id, QelAnalysisResult* into);
    // The spectrum of one beam (index from 0) of the latest result of that display name.
    static bool LoadSpectrum(SqliteDatabase& db, const std::u16string& displayName, int beamIndex, QelSpectrumData* into);
    // The latest calibration check of that name (or test id).
    static bool LoadCalCheck(SqliteDatabase& db, const std::u16string& name, QelCalCheckResult* into);
    // Whether the newest result of that display name has a row in "ResultImages", or a camera
    // picture is stored under that name.
    static bool HasImage(SqliteDatabase& db, const std::u16string& displayName);
    // The days of the results that have spectra, oldest first, with their spectrum counts.
    static bool ListSpectrumDays(SqliteDatabase& db, std::vector<StoredSpectrumDay>& out);
    // The spectra of the results stored between the two instants (both included), oldest first.
    static bool ListSpectra(SqliteDatabase& db, const plat::SYSTEMTIME& first, const plat::SYSTEMTIME& last,
                            std::vector<StoredSpectrumEntry>& out);

    static std::u16string FormatTime(const plat::SYSTEMTIME& t);
    static plat::SYSTEMTIME ParseTime(const std::u16string& text);
};
