// How the window's texts come out on screen: the titles, the tab captions and the credit line,
// drawn by the window itself at the resolutions a desktop offers. The drawing is measured, not
// compared with stored pictures: where ink falls, where a line of text has gaps, how heavy it is.

#include "catalogue/catalogue.h"
#include "platform/application/application.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/font_color.h"
#include "platform/forms/screen.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "support/fake_media_backend.h"
#include "ui/form1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A pixel holds ink when the text moved it at least this far from what lay beneath, as a share of
// the way to the text's own colour. Anti-aliased edges fainter than that read as background.
constexpr double kInkShare = 0.25;

// The narrowest gap that reads as a space: 3 pixels at 96 pixels per inch, the space of the
// window font there, and as much more at a higher resolution, rounded up.
int SpaceWideGap(int ppi)
{
    return (3 * ppi + 95) / 96;
}

// How much ink each pixel of `area` holds, 0 to 1: the text's change of the pixel's grey level
// divided by the text colour's distance from what lay beneath.
struct InkMap {
    QRect area;
    std::vector<double> coverage; // row by row

    double At(int x, int y) const { return coverage[std::size_t((y - area.top()) * area.width() + (x - area.left()))]; }
};

InkMap MeasureInk(const QImage& drawn, const QImage& ground, QColor text, QRect area)
{
    InkMap map{area, {}};
    map.coverage.reserve(std::size_t(area.width() * area.height()));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int beneath = qGray(ground.pixel(x, y));
            const int change = qGray(drawn.pixel(x, y)) - beneath;
            if (change == 0) {
                map.coverage.push_back(0);
                continue;
            }
            // Where the text fell, it stands far from what lies beneath; a near-invisible text
            // would measure nothing.
            const int contrast = qGray(text.rgb()) - beneath;
            EXPECT_GE(std::abs(contrast), 96) << "at " << x << "," << y;
            map.coverage.push_back(std::clamp(double(change) / contrast, 0.0, 1.0));
        }
    }
    return map;
}

double TotalInk(const InkMap& map)
{
    double total = 0;
    for (double c : map.coverage)
        total += c;
    return total;
}

// Checks the gaps between ink columns of one line of text: every gap at least `wide` columns
// across lies at a space, and every space shows such a gap. `spaces` are the spaces' advances, as
// [left, right) in the map's columns. Returns one line per fault.
std::vector<std::string> SpacingFaults(const QString& text, const InkMap& map,
                                       const std::vector<std::pair<double, double>>& spaces, int wide)
{
    std::vector<bool> ink(std::size_t(map.area.width()), false);
    for (int x = 0; x < map.area.width(); ++x) {
        for (int y = 0; y < map.area.height(); ++y) {
            if (map.At(map.area.left() + x, map.area.top() + y) >= kInkShare) {
                ink[std::size_t(x)] = true;
                break;
            }
        }
    }
    std::vector<std::string> faults;
    const auto first = std::find(ink.begin(), ink.end(), true);
    if (first == ink.end()) {
        faults.push_back("\"" + text.toStdString() + "\" leaves no ink");
        return faults;
    }
    const int last = int(std::find(ink.rbegin(), ink.rend(), true).base() - ink.begin()) - 1;
    std::vector<bool> spaceShown(spaces.size(), false);
    for (int x = int(first - ink.begin()); x <= last;) {
        if (ink[std::size_t(x)]) {
            ++x;
            continue;
        }
        const int start = x;
        while (!ink[std::size_t(x)])
            ++x;
        const int width = x - start;
        if (width < wide)
            continue;
        bool atSpace = false;
        for (std::size_t i = 0; i < spaces.size(); ++i) {
            if (start < spaces[i].second && x > spaces[i].first) {
                atSpace = true;
                spaceShown[i] = true;
            }
        }
        if (!atSpace) {
            faults.push_back("\"" + text.toStdString() + "\": a gap of " + std::to_string(width)
                             + " px inside a word at column " + std::to_string(start));
        }
    }
    for (std::size_t i = 0; i < spaces.size(); ++i) {
        if (!spaceShown[i])
            faults.push_back("\"" + text.toStdString() + "\": space " + std::to_string(i + 1) + " shows no gap of "
                             + std::to_string(wide) + " px");
    }
    return faults;
}

// The main window laid out as on a screen of the given resolution, built from the embedded
// layout; nothing is unpacked and nothing plays.
class TitleDrawing : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        const ScopedOverride ppi(ScreenPixelsPerInchOverride(), GetParam());
        form = std::make_unique<ui::TForm1>(nullptr);
    }

    TLabel* Label(std::string_view name) const
    {
        auto* label = dynamic_cast<TLabel*>(form->FindComponent(Q(name)));
        EXPECT_NE(label, nullptr) << name;
        return label;
    }

    // The label as the window paints it, over a plain ground far from its text colour.
    InkMap DrawLabel(TLabel* label) const
    {
        // Transparent titles paint their text alone, so the ground is what lies beneath it.
        EXPECT_TRUE(label->Transparent());
        const QColor text = ColorToQColor(label->Font().Color);
        const QColor ground = qGray(text.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black);
        const QRect bounds = label->BoundsRect();
        QImage canvas(bounds.right() + 1, bounds.bottom() + 1, QImage::Format_RGB32);
        canvas.fill(ground);
        const QImage empty = canvas;
        label->PaintTo(canvas, bounds);
        return MeasureInk(canvas, empty, text, bounds);
    }

    // Where each space of the label's caption lies, in the label's columns.
    static std::vector<std::pair<double, double>> Spaces(const TLabel* label)
    {
        const QFontMetricsF metrics(label->Font().ToQFont());
        const QString& caption = label->Caption();
        std::vector<std::pair<double, double>> spaces;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            if (caption.at(i) == u' ')
                spaces.emplace_back(metrics.horizontalAdvance(caption.left(i)),
                                    metrics.horizontalAdvance(caption.left(i + 1)));
        }
        return spaces;
    }

    ScopedOverride<const ResourceTable*> resources{ProgramResources(), &resources::EmbeddedResources()};
    TApplication application{QStringLiteral("/opt/anekdoty-tulv")};
    testsupport::FakeMediaBackend media;
    const ScopedOverride<platform::media::MediaBackend*> backend{platform::media::DefaultMediaBackend(), &media};
    std::unique_ptr<ui::TForm1> form;
};

TEST_P(TitleDrawing, titlesAndCreditLineAreEvenlySpacedWithEverySpaceShown)
{
    const int wide = SpaceWideGap(GetParam());
    ui::StyleTitles(*form);
    std::vector<std::string> faults;
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        TLabel* title = Label(joke.label);
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->Caption(), Q(joke.title));
        for (const std::string& fault : SpacingFaults(title->Caption(), DrawLabel(title), Spaces(title), wide))
            faults.push_back(std::string(joke.label) + " " + fault);
    }
    TLabel* credit = Label("Label69");
    ASSERT_NE(credit, nullptr);
    for (const std::string& fault : SpacingFaults(credit->Caption(), DrawLabel(credit), Spaces(credit), wide))
        faults.push_back("Label69 " + fault);
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

TEST_P(TitleDrawing, tabCaptionsAreEvenlySpaced)
{
    const int wide = SpaceWideGap(GetParam());
    form->Show();
    QApplication::processEvents();
    QTabBar* tabs = form->PageControl1()->TabWidget()->tabBar();
    ASSERT_EQ(tabs->count(), 6);
    const QImage drawn = tabs->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The same tabs with their captions drawn in no colour at all: everything but the text.
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabTextColor(i, Qt::transparent);
    const QImage ground = tabs->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), ground.size());
    const QColor text = tabs->palette().color(tabs->foregroundRole());
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i).intersected(drawn.rect());
        for (const std::string& fault : SpacingFaults(tabs->tabText(i), MeasureInk(drawn, ground, text, tab), {}, wide))
            ADD_FAILURE() << fault;
    }
}

TEST_P(TitleDrawing, styledTitlesAreClearlyHeavierThanTheDesignedLookAndTheCreditLine)
{
    // The designed look first: regular, in the window-text colour.
    std::vector<double> regular;
    for (const catalogue::JokeEntry& joke : catalogue::Jokes())
        regular.push_back(TotalInk(DrawLabel(Label(joke.label))));
    TLabel* credit = Label("Label69");
    ASSERT_NE(credit, nullptr);
    // Ink per pixel of the line's box: texts of any length compare.
    const auto density = [](TLabel* label, const InkMap& ink) {
        return TotalInk(ink) / (label->Width() * label->Height());
    };
    const double creditDensity = density(credit, DrawLabel(credit));

    ui::StyleTitles(*form);
    double boldTotal = 0, regularTotal = 0, boldDensity = 0;
    const auto jokes = catalogue::Jokes();
    for (std::size_t i = 0; i < jokes.size(); ++i) {
        TLabel* title = Label(jokes[i].label);
        const InkMap ink = DrawLabel(title);
        const double bold = TotalInk(ink);
        // Every title on its own: a face without a true bold at this size fails here.
        EXPECT_GT(bold, 1.25 * regular[i]) << jokes[i].label;
        boldTotal += bold;
        regularTotal += regular[i];
        boldDensity += density(title, ink) / double(jokes.size());
    }
    EXPECT_GT(boldTotal, 1.4 * regularTotal);
    EXPECT_GT(boldDensity, 1.3 * creditDensity);
}

// The relative luminance of a colour as the accessibility guidelines define it, 0 to 1.
double RelativeLuminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double ContrastRatio(QRgb a, QRgb b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_P(TitleDrawing, everyStyledTitleStandsOutSevenToOneFromThePictureBeneathIt)
{
    ui::StyleTitles(*form);
    form->Show();
    TPageControl* pages = form->PageControl1();
    double lowest = 100;
    for (int i = 0; i < pages->PageCount(); ++i) {
        TTabSheet* page = pages->Pages(i);
        pages->SetActivePage(page);
        QApplication::processEvents();
        // The page as it is seen, then the same page with its titles hidden: what lies beneath.
        const QImage seen = page->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<TLabel*> titles;
        for (TControl* control : page->Controls()) {
            if (auto* title = dynamic_cast<TLabel*>(control)) {
                titles.push_back(title);
                title->SetVisible(false);
            }
        }
        const QImage beneath = page->Handle()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (TLabel* title : titles)
            title->SetVisible(true);
        ASSERT_FALSE(titles.empty());
        for (TLabel* title : titles) {
            // Every pixel of the title's box counts, inked or not: a glyph may fall on any of them.
            const QRect box = title->BoundsRect() & seen.rect();
            ASSERT_FALSE(box.isEmpty()) << title->Name().toStdString();
            const QRgb text = ColorToQColor(title->Font().Color).rgb();
            double worst = 100;
            int ink = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    ink += seen.pixel(x, y) != beneath.pixel(x, y);
                    worst = std::min(worst, ContrastRatio(text, beneath.pixel(x, y)));
                }
            }
            EXPECT_GT(ink, 0) << title->Name().toStdString() << " leaves no ink";
            EXPECT_GE(worst, 7.0) << page->Caption().toStdString() << ": " << title->Name().toStdString() << " \""
                                  << title->Caption().toStdString() << "\"";
            lowest = std::min(lowest, worst);
        }
    }
    std::printf("lowest title contrast at %d dpi: %.2f:1\n", GetParam(), lowest);
}

TEST_P(TitleDrawing, styledTitlesKeepTheirRowAndEndBeforeThePlayButton)
{
    ui::StyleTitles(*form);
    const int textHeight = QFontMetrics(form->Font().ToQFont()).height();
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        TLabel* title = Label(joke.label);
        auto* play = dynamic_cast<TControl*>(form->FindComponent(Q(joke.playButton)));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(title->Left(), ScaleRounded(catalogue::kLabelLeft, textHeight, 13)) << joke.label;
        EXPECT_EQ(title->Height(), textHeight) << joke.label;
        EXPECT_LT(title->BoundsRect().right(), play->Left()) << joke.label;
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TitleDrawing, ::testing::Values(96, 120, 144, 192),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "dpi"; });

TEST(WindowFont, isDrawnThirteenPixelsHighAtElevenPixelsPerEmInRegularAndBold)
{
    TFont font; // the layout's: "Tahoma", height -11
    EXPECT_EQ(QFontMetrics(font.ToQFont()).height(), 13);
    font.Style = unsigned(TFontStyle::fsBold);
    EXPECT_EQ(QFontMetrics(font.ToQFont()).height(), 13);
}

TEST(WindowFont, comesFromAnInstalledFaceWithATrueBold)
{
    TFont font;
    const QFontInfo regular(font.ToQFont());
    EXPECT_TRUE(regular.family() == WindowFontFamily()) << regular.family().toStdString();
    EXPECT_TRUE(QFontDatabase::families().contains(regular.family()));
    font.Style = unsigned(TFontStyle::fsBold);
    const QFontInfo bold(font.ToQFont());
    EXPECT_EQ(bold.family(), regular.family());
    EXPECT_GE(bold.weight(), int(QFont::Bold));
    EXPECT_TRUE(QFontDatabase::styles(bold.family()).join(u' ').contains(u"Bold"));
}

TEST(WindowFont, aFaceThatIsNotInstalledFallsBackToTheSansFace)
{
    TFont missing;
    missing.Name = QStringLiteral("No Such Face Anywhere");
    const QFont font = missing.ToQFont();
    EXPECT_EQ(QFontInfo(font).family(), QFontInfo(QFont(QStringLiteral("sans-serif"))).family());
    EXPECT_GT(QFontMetrics(font).horizontalAdvance(QStringLiteral("Долг")), 0);
}

} // namespace
