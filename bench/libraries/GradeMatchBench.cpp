// Matching one alloy result against four libraries of 600 grades each: the matching with the
// mode's match limit and nSigma against the plain best-grade search it replaced (it should stay
// within 1.2 times of it).
#include "calc/GradeMatch.h"
#include <benchmark/benchmark.h>
#include <random>

namespace {

// Times the search for the best three grades for one measured alloy, with and without the two
// extra matching arguments. Both benchmarks share one static matcher of 2400 random grades and the
// same measured result, so only the arguments set them apart. The fixed seed keeps the grades the
// same from run to run with the same standard library.
const CGradeMatch& Libraries() {
    static const CGradeMatch match = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> low(0.0, 20.0), width(0.5, 5.0);
        std::vector<CGradeMatch::Grade> grades;
        const int elements[] = {22, 24, 25, 26, 27, 28, 29, 30, 41, 42, 50, 74};
        for (int library = 0; library < 4; ++library)
            for (int g = 0; g < 600; ++g) {
                CGradeMatch::Grade grade;
                // The name holds the library's letter, the last digit of g and a letter for its
                // tens: 123 in the first library gives GA3-m. The letters wrap at 26, so names
                // repeat after 260 grades: 0 and 260 are both GA0-a.
                grade.name = u"G" + std::u16string(1, static_cast<char16_t>(u'A' + library)) +
                             std::u16string(1, static_cast<char16_t>(u'0' + g % 10)) + u"-" +
                             std::u16string(1, static_cast<char16_t>(u'a' + g / 10 % 26));
                grade.library = u"lib/L" + std::u16string(1, static_cast<char16_t>(u'1' + library));
                for (int z : elements) {
                    // Kept in a variable because the upper bound is built on it, which puts it 0.5
                    // to 5 above the lower one.
                    const double lo = low(random);
                    grade.ranges.push_back({static_cast<std::int16_t>(z), kRangeWithin, {}, lo, lo + width(random)});
                }
                grades.push_back(std::move(grade));
            }
        return CGradeMatch(std::move(grades));
    }();
    return match;
}

// Six of the twelve elements in each grade are measured, and the other six are absent from the
// result. The fractions add up to 0.995.
std::vector<ElementConcentration> Result() {
    std::vector<ElementConcentration> measured;
    const std::pair<int, double> values[] = {{24, 0.17}, {25, 0.018}, {26, 0.6585}, {28, 0.12}, {29, 0.0035}, {42, 0.025}};
    for (const auto& [z, fraction] : values) measured.push_back({z, "", fraction, fraction * 0.01, 0.0001, false});
    return measured;
}

void BestMatches(benchmark::State& state) {
    const auto measured = Result();
    for (auto _ : state) benchmark::DoNotOptimize(Libraries().BestMatches(measured, 3));
}
BENCHMARK(BestMatches);

void BestMatchesWithinTheModesLimit(benchmark::State& state) {
    const auto measured = Result();
    for (auto _ : state) benchmark::DoNotOptimize(Libraries().BestMatches(measured, 3, 3.0, 2.0));
}
BENCHMARK(BestMatchesWithinTheModesLimit);

} // namespace

BENCHMARK_MAIN();
