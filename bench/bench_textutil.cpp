// Throughput of the EUC-JP conversion against glibc's iconv on the same 1 MiB
// page, and of the tag tokenizer over that page.
#include "textutil/jconvert.h"
#include "textutil/uHtmlParse.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PageSize = 1 << 20;

// A deterministic item-page-like EUC-JP text: markup, attributes and runs of
// kana, kanji and half-width katakana. Only characters that both EUC-JP and
// Shift_JIS define, and no 0x5C or 0x7E, so iconv converts every byte.
const std::string& EucPage()
{
    static const std::string Page = [] {
        std::mt19937 Rng(7);
        auto Japanese = [&](int Chars) {
            std::string S;
            for (int I = 0; I < Chars; ++I) {
                switch (Rng() % 6) {
                case 0: // hiragana
                    S += '\xA4';
                    S += static_cast<char>(0xA1 + Rng() % 83);
                    break;
                case 1: // katakana
                    S += '\xA5';
                    S += static_cast<char>(0xA1 + Rng() % 86);
                    break;
                case 2: // half-width katakana
                    S += '\x8E';
                    S += static_cast<char>(0xA1 + Rng() % 63);
                    break;
                default: // kanji of level 1, rows 0x30-0x4E
                    S += static_cast<char>(0xB0 + Rng() % 31);
                    S += static_cast<char>(0xA1 + Rng() % 94);
                    break;
                }
            }
            return S;
        };
        std::string P = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">"
                        "<title>"
            + Japanese(20) + " - Yahoo!" + Japanese(6) + "</title></head>\r\n<body>\r\n";
        for (int Row = 0; P.size() < PageSize - 512; ++Row) {
            P += "<tr><td class=\"decTxtCell\" width=\"" + std::to_string(Row % 300) + "\">"
                + Japanese(3 + Rng() % 12) + "</td>\r\n<td><a href=\"http://page.example/jp/auction/x"
                + std::to_string(Row * 7919) + "\">" + Japanese(5 + Rng() % 30) + "</a> ("
                + std::to_string(Row) + ")</td></tr>\r\n";
            if (Row % 8 == 0)
                P += "<input type=\"hidden\" name=\"ItemID\" value=\"" + std::to_string(Row)
                    + "\" disabled>\n<p>" + Japanese(40) + "</p>\n";
        }
        P += "</body></html>\r\n";
        P.resize(PageSize, ' ');
        return P;
    }();
    return Page;
}

struct TIconv {
    iconv_t Cd;
    TIconv()
    {
        Cd = iconv_open("SHIFT_JIS", "EUC-JP");
        if (Cd == reinterpret_cast<iconv_t>(-1))
            Cd = iconv_open("CP932", "EUC-JP");
    }
    ~TIconv()
    {
        if (Cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(Cd);
    }
    bool Ok() const { return Cd != reinterpret_cast<iconv_t>(-1); }
    // The whole text into Out (sized by the caller); false on any failure.
    bool Convert(const std::string& In, std::string& Out)
    {
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char* InP = const_cast<char*>(In.data());
        std::size_t InLeft = In.size();
        char* OutP = &Out[0];
        std::size_t OutLeft = Out.size();
        if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == static_cast<std::size_t>(-1) || InLeft != 0)
            return false;
        Out.resize(Out.size() - OutLeft);
        return true;
    }
};

void BM_EucToSjis(benchmark::State& State)
{
    const std::string& Page = EucPage();
    for (auto _ : State)
        benchmark::DoNotOptimize(EucToSjis(Page));
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Page.size()));
}
BENCHMARK(BM_EucToSjis);

void BM_IconvEucToSjis(benchmark::State& State)
{
    const std::string& Page = EucPage();
    TIconv Ic;
    if (!Ic.Ok()) {
        State.SkipWithError("iconv cannot convert EUC-JP to Shift_JIS");
        return;
    }
    for (auto _ : State) {
        // Sized per call, as a converter returning a new string must be.
        std::string Out(Page.size() + 1, '\0');
        if (!Ic.Convert(Page, Out)) {
            State.SkipWithError("iconv failed on the page");
            return;
        }
        benchmark::DoNotOptimize(Out);
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Page.size()));
}
BENCHMARK(BM_IconvEucToSjis);

// Both converters, alternately, on the same page; the counters give each one's
// throughput and how many times faster ours is.
void BM_EucToSjisVsIconv(benchmark::State& State)
{
    using Clock = std::chrono::steady_clock;
    const std::string& Page = EucPage();
    TIconv Ic;
    std::string Reference(Page.size() + 1, '\0');
    if (!Ic.Ok() || !Ic.Convert(Page, Reference)) {
        State.SkipWithError("iconv cannot convert the page");
        return;
    }
    if (EucToSjis(Page) != Reference) {
        State.SkipWithError("EucToSjis and iconv disagree on the page");
        return;
    }
    double Ours = 0, Theirs = 0;
    for (auto _ : State) {
        // Each result is freed before the other converter runs, so both
        // meet the allocator in the same state.
        const auto T0 = Clock::now();
        {
            std::string A = EucToSjis(Page);
            benchmark::DoNotOptimize(A);
        }
        const auto T1 = Clock::now();
        {
            std::string B(Page.size() + 1, '\0');
            Ic.Convert(Page, B);
            benchmark::DoNotOptimize(B);
        }
        const auto T2 = Clock::now();
        Ours += std::chrono::duration<double>(T1 - T0).count();
        Theirs += std::chrono::duration<double>(T2 - T1).count();
    }
    const double MiB = static_cast<double>(State.iterations()) * Page.size() / (1 << 20);
    State.counters["ours_MiB/s"] = MiB / Ours;
    State.counters["iconv_MiB/s"] = MiB / Theirs;
    State.counters["speedup_vs_iconv"] = Theirs / Ours;
}
BENCHMARK(BM_EucToSjisVsIconv)->Unit(benchmark::kMillisecond);

void BM_HtmlParse(benchmark::State& State)
{
    const std::string Page = EucToSjis(EucPage());
    THtmlParse P;
    std::string Tag;
    std::vector<std::string> Attrs;
    std::int64_t Tokens = 0;
    for (auto _ : State) {
        P.SetText(Page);
        while (P.NextToken(Tag, Attrs) != ptEnd)
            ++Tokens;
    }
    State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Page.size()));
    State.counters["tokens/s"] = benchmark::Counter(static_cast<double>(Tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HtmlParse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
