#pragma once

#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/media_player.h"
#include "platform/forms/page_control.h"
#include "playback/playback.h"
#include "ui/media_session.h"

namespace ui {

// The main window. Its layout (resource TFORM1) binds OnCreate to FormCreate, each play button
// to its own handler (Image1Click ... Image129Click) and every stop button to Image10Click.
class TForm1 : public platform::TForm {
public:
    explicit TForm1(platform::TComponent* owner);
    const char* ClassName() const override { return "TForm1"; }

    // Start-up: unpack the recordings, style the titles, publish the recordings root, hide the
    // media player. The first failure ends it.
    void FormCreate(platform::TObject* sender);
    // The stop handler shared by all stop buttons.
    void Image10Click(platform::TObject* sender);

    platform::TPageControl* PageControl1() const;
    platform::TMediaPlayer* MediaPlayer1() const;
    // The category of the page in front; the first when there is no page control.
    const catalogue::JokeCategory& CategoryInFront() const;

    // What the presses do; the desktop's media controls press through it too.
    playback::Playback& Playback() { return m_playback; }

private:
    void RegisterHandlers();
    // Screen readers announce each button by its action and its joke.
    void NameButtonsForScreenReaders();

    playback::Playback m_playback;
    // Declared after the playback, which it watches, so that it goes first.
    MediaSession m_mediaSession;
};

// The one instance: set once its constructor has finished, before FormCreate runs (see
// TApplication::CreateForm).
extern TForm1* Form1;

// Styles the 68 titles white and exactly bold, finding each as "Label" + i among the form's
// components. Throws EInvalidCast when a name leads to something other than a label and
// EComponentError when it leads to nothing.
void StyleTitles(platform::TForm& form);

} // namespace ui
