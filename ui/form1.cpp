/*
 * Connects the form's buttons, its Escape shortcut and the media session to one Playback. Handlers
 * are registered by name, and components are looked up by name when needed rather than kept. A
 * play button hands its joke to Playback, which calls back into the form for the media player and
 * the category of the tab in front.
 */
#include "ui/form1.h"

#include "catalogue/catalogue.h"
#include "platform/core/exceptions.h"
#include "platform/core/text.h"
#include "store/recording_store.h"

namespace ui {

TForm1* Form1 = nullptr;

// The two functions look up the player and the tab at each call because neither exists before
// ReadLayout. Handlers are registered first so that the layout's event names can be resolved; the
// buttons are named afterwards because FindComponent needs them in place.
TForm1::TForm1(platform::TComponent* owner)
    : platform::TForm(owner),
      m_playback([this]() -> platform::TMediaPlayer& { return *MediaPlayer1(); },
                 [this]() -> const catalogue::JokeCategory& { return CategoryInFront(); }),
      m_mediaSession(m_playback, Handle(), {[this] { BringToFront(); }, [this] { Close(); }})
{
    RegisterHandlers();
    ReadLayout(QStringLiteral("TFORM1"));
    NameButtonsForScreenReaders();
    // Escape silences whatever plays; with nothing open it does nothing, unlike a stop press.
    AddShortcut(QKeySequence(Qt::Key_Escape), [this](platform::TObject*) { m_playback.StopIfOpen(); });
}

void TForm1::NameButtonsForScreenReaders()
{
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        const QString title = platform::Text(joke.title);
        if (auto* play = dynamic_cast<platform::TControl*>(FindComponent(QString::fromLatin1(joke.playButton))))
            play->SetAccessibleName(QStringLiteral("Слушать: ") + title);
        if (auto* stop = dynamic_cast<platform::TControl*>(FindComponent(QString::fromLatin1(joke.stopButton))))
            stop->SetAccessibleName(QStringLiteral("Остановить: ") + title);
    }
}

void TForm1::RegisterHandlers()
{
    RegisterMethod(QStringLiteral("FormCreate"), [this](platform::TObject* sender) { FormCreate(sender); });
    RegisterMethod(QString::fromLatin1(catalogue::kStopHandler),
                   [this](platform::TObject* sender) { Image10Click(sender); });
    // One play handler per button, named after it, each holding its own joke.
    for (const catalogue::JokeEntry& joke : catalogue::Jokes()) {
        // Captures the catalogue entry itself by reference, so the catalogue must outlive the
        // form.
        RegisterMethod(QString::fromStdString(joke.PlayHandler()),
                       [this, &joke](platform::TObject*) { m_playback.Play(joke); });
    }
}

platform::TPageControl* TForm1::PageControl1() const
{
    return dynamic_cast<platform::TPageControl*>(FindComponent(u"PageControl1"));
}

// Raises instead of returning null, so callers use the result unchecked; PageControl1() may return
// null.
platform::TMediaPlayer* TForm1::MediaPlayer1() const
{
    auto* player = dynamic_cast<platform::TMediaPlayer*>(FindComponent(u"MediaPlayer1"));
    if (!player)
        throw platform::EComponentError(QStringLiteral("Component MediaPlayer1 not found"));
    return player;
}

// Falls back to the first category when there is no page control, no active page or no category
// with that page's name, so the list must not be empty.
const catalogue::JokeCategory& TForm1::CategoryInFront() const
{
    const std::span<const catalogue::JokeCategory> categories = catalogue::Categories();
    if (const platform::TPageControl* pages = PageControl1()) {
        if (const platform::TTabSheet* page = pages->ActivePage()) {
            for (const catalogue::JokeCategory& category : categories) {
                if (page->Name() == platform::Text(category.tabPage))
                    return category;
            }
        }
    }
    return categories.front();
}

void TForm1::FormCreate(platform::TObject*)
{
    store::UnpackRecordings();
    StyleTitles(*this);
    store::SetJokesRoot();
    MediaPlayer1()->SetVisible(false);
}

void TForm1::Image10Click(platform::TObject*)
{
    m_playback.Stop();
}

// The first bad label raises, after the earlier ones were styled. Null is checked before the cast
// so that a missing label and a component of another type give different errors.
void StyleTitles(platform::TForm& form)
{
    for (int i = 1; i <= catalogue::kJokeCount; ++i) {
        const QString name = QStringLiteral("Label%1").arg(i);
        platform::TComponent* component = form.FindComponent(name);
        if (!component)
            throw platform::EComponentError(QStringLiteral("Component %1 not found").arg(name));
        auto* label = dynamic_cast<platform::TLabel*>(component);
        if (!label)
            throw platform::EInvalidCast(QStringLiteral("Invalid class typecast"));
        label->SetFontColor(platform::clWhite);
        label->SetFontStyle(unsigned(platform::TFontStyle::fsBold));
    }
}

} // namespace ui
