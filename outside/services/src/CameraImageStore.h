// The camera images of the results database: one JPEG per name with the geometry it was taken
// with, linked to the newest result of that display name. A table of its own, made on first use.
#pragma once
#include "SqliteDatabase.h"
#include "interfaces/QelSystem.h"
#include <cstdint>
#include <string>
#include <vector>

class CameraImageStore {
public:
    static bool CreateSchema(SqliteDatabase& db);
    // Replaces an image of that name; false when nothing was stored.
    static bool Store(SqliteDatabase& db, const std::u16string& name, const std::vector<std::uint8_t>& jpeg,
                      const CameraImageGeometry& geometry);
    // False when no image has that name.
    static bool Load(SqliteDatabase& db, const std::u16string& name, std::vector<std::uint8_t>& jpeg,
                     CameraImageGeometry& geometry);
};
