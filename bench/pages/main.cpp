// Times the painting of each page of the main window on Qt's offscreen platform: the first paint,
// which includes decoding the page's background JPEG, and the second, from the kept picture. Each
// repetition loads a fresh window from the embedded layout, so every first paint decodes again.
//
// Usage: bench_pages [repetitions]   (default 15)

#include "bench/common/stats.h"
#include "platform/application/application.h"
#include "platform/application/message_box.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/system/resource_table.h"
#include "resources/embedded.h"
#include "ui/form1.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using bench::Clock;
using bench::Milliseconds;
using bench::Stats;
using bench::Summary;

// printf pads by bytes; the captions are Cyrillic.
QByteArray Padded(const QString& text, int width)
{
    return text.leftJustified(width).toUtf8();
}

template <class F> double Time(F&& action)
{
    const Clock::time_point start = Clock::now();
    action();
    return Milliseconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApplication(argc, argv);
    const platform::ScopedOverride instance(platform::ProgramResources(), &resources::EmbeddedResources());
    platform::TApplication application(QCoreApplication::applicationFilePath());
    const platform::ScopedOverride boxes(platform::MessageBoxPresenterSeam(),
                                         [](const platform::MessageBoxRequest& request) {
                                             std::fprintf(stderr, "error box: %s\n", qPrintable(request.text));
                                             std::exit(1);
                                         });

    // The page area's size comes from Qt's tab widget, so it is measured on a shown window; that
    // window's paints are not timed.
    QSize pageSize;
    {
        ui::TForm1 shown(nullptr);
        shown.Show();
        QApplication::processEvents();
        pageSize = shown.PageControl1()->ActivePage()->Handle()->size();
    }
    std::printf("page area %d x %d, %d repetitions, times in ms\n\n", pageSize.width(), pageSize.height(), repetitions);

    std::vector<double> load;
    std::vector<std::vector<double>> first, second;
    std::vector<QString> captions;
    std::vector<QSize> pictures;
    for (int r = 0; r < repetitions; ++r) {
        std::unique_ptr<ui::TForm1> form;
        load.push_back(Time([&] {
            form = std::make_unique<ui::TForm1>(nullptr);
            ui::StyleTitles(*form);
        }));
        platform::TPageControl* pages = form->PageControl1();
        first.resize(std::size_t(pages->PageCount()));
        second.resize(std::size_t(pages->PageCount()));
        captions.resize(std::size_t(pages->PageCount()));
        pictures.resize(std::size_t(pages->PageCount()));
        for (int p = 0; p < pages->PageCount(); ++p) {
            platform::TTabSheet* page = pages->Pages(p);
            captions[std::size_t(p)] = page->Caption();
            for (platform::TControl* control : page->Controls()) {
                if (auto* image = dynamic_cast<platform::TImage*>(control); image && image->Jpeg())
                    pictures[std::size_t(p)] = QSize(image->Jpeg()->Width(), image->Jpeg()->Height());
            }
            // Each paint makes and drops its canvas, as a paint event of the running program does.
            first[std::size_t(p)].push_back(Time([&] { page->PaintClient(pageSize); }));
            second[std::size_t(p)].push_back(Time([&] { page->PaintClient(pageSize); }));
        }
    }

    const Stats l = Summary(load);
    std::printf("%-12s %26s\n", "", "median (min-max)");
    std::printf("%-12s %8.2f (%6.2f-%7.2f)   window loaded from the layout, titles styled\n\n", "load", l.median, l.min,
                l.max);
    std::printf("%-12s %-9s %26s %26s\n", "page", "picture", "first paint, with decode", "second paint");
    for (std::size_t p = 0; p < first.size(); ++p) {
        const Stats a = Summary(first[p]);
        const Stats b = Summary(second[p]);
        const QByteArray picture = QStringLiteral("%1x%2").arg(pictures[p].width()).arg(pictures[p].height()).toUtf8();
        std::printf("%s %-9s %8.2f (%6.2f-%7.2f) %8.2f (%6.2f-%7.2f)\n", Padded(captions[p], 12).constData(),
                    picture.constData(), a.median, a.min, a.max, b.median, b.min, b.max);
    }
    return 0;
}
