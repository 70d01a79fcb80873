// One element of a calibration standard: its symbol, concentration and the concentration's error.
#pragma once
#include "platform/Types.h"
#include <string>

class QUELVA_EXPORT CAssay {
public:
    CAssay() = default;
    CAssay(std::u16string symbol, double concentration, double error)
        : m_symbol(std::move(symbol)), m_concentration(concentration), m_error(error) {}
    bool operator==(const CAssay&) const = default;

    std::u16string m_symbol;
    double m_concentration = 0.0;
    double m_error = 0.0;
};
