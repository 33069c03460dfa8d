/*
 * Follows a program from its start to its exit code: creating the main form from a layout,
 * reporting failures, running and ending. The Lifecycle fixture puts a layout into the resource
 * table and replaces the message box with a recorder, so tests read the boxes that would have
 * appeared. A test then makes a TApplication, has CreateForm fill the global TestForm, and calls
 * Run, with zero timers queued beforehand to act once an event loop turns. Separate tests cover
 * the real message box, the title taken from the executable's path and the wording of error texts.
 */
#include "platform/application/application.h"
#include "platform/application/error_box.h"
#include "platform/application/message_box.h"
#include "platform/application/title.h"
#include "platform/core/scoped_override.h"
#include "platform/forms/form.h"
#include "platform/forms/graphic_controls.h"
#include "platform/forms/page_control.h"
#include "platform/system/resource_table.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

using namespace platform;

namespace {

// What a message box was asked to show, with the main form's visibility at that very moment; read
// later, it could have changed.
struct Box {
    QString text;
    QString caption;
    MessageBoxModality modality;
    bool mainFormVisible;
};

class TTestForm;
// The global that CreateForm fills. It is declared ahead of the class because the constructor and
// FormCreate read it to record when it gets its value.
TTestForm* TestForm = nullptr;

class TTestForm : public TForm {
public:
    // Registration has to come before ReadLayout, since the layout's OnCreate names "FormCreate"
    // and an unknown handler name makes reading fail.
    explicit TTestForm(TComponent* owner) : TForm(owner)
    {
        referenceDuringConstructor = TestForm;
        RegisterMethod(QStringLiteral("FormCreate"), [this](TObject*) {
            ++createCount;
            referenceAtCreate = TestForm;
            componentsAtCreate = ComponentCount();
            // Thrown after the counters are set, so a failing run still shows that the handler was
            // reached.
            if (failCreate)
                throw EResNotFound(QStringLiteral("Resource ojoke_1 not found"));
        });
        ReadLayout(QStringLiteral("TTESTFORM"));
    }
    const char* ClassName() const override { return "TTestForm"; }

    // Static because the form is built inside CreateForm, where a test has no object yet on which
    // to set it.
    static inline bool failCreate = false;
    // Starts as this, not null, so a null found later proves that the constructor copied the still
    // empty global.
    TTestForm* referenceDuringConstructor = this;
    TTestForm* referenceAtCreate = nullptr;
    int createCount = 0;
    // -1 means that FormCreate did not run, which a form without components (0) could not be told
    // from otherwise.
    int componentsAtCreate = -1;
};

// A view without the terminating null and without ownership: the text has to outlive the table
// that refers to it. The layouts used here are string literals, which last for the whole run.
std::span<const std::byte> Bytes(const char* text)
{
    return {reinterpret_cast<const std::byte*>(text), std::strlen(text)};
}

// The two labels are what FormCreate is expected to count, and the caption and border style are
// checked again on the finished window.
const char* kGoodLayout = R"({"class": "TTestForm", "name": "TestForm",
  "properties": {"Caption": "Анекдоты Tulv v0.2", "ClientWidth": 200, "ClientHeight": 100,
                 "BorderStyle": "bsToolWindow", "OnCreate": "FormCreate"},
  "components": [{"class": "TLabel", "name": "Label1", "properties": {"Left": 8, "Top": 8, "Caption": "x"}},
                 {"class": "TLabel", "name": "Label2", "properties": {"Left": 8, "Top": 28, "Caption": "y"}}]})";

class Lifecycle : public ::testing::Test {
protected:
    void UseLayout(const char* json)
    {
        // Ends the old override before its table is replaced. Assigning a new one directly would
        // construct it first and destroy the old one afterwards, which is the wrong order for
        // overrides of the same setting.
        m_instance.reset();
        m_module = ResourceTable({{"LAYOUT", "TTESTFORM", Bytes(json)}});
        m_instance = std::make_unique<ScopedOverride<const ResourceTable*>>(ProgramResources(), &m_module);
    }

    void SetUp() override
    {
        // Also clears the static flag and the global, which would otherwise carry over from an
        // earlier test.
        UseLayout(kGoodLayout);
        TTestForm::failCreate = false;
        TestForm = nullptr;
    }

    std::vector<Box> boxes;
    // Declared after boxes, so it is destroyed first and the callback cannot write to a vector
    // that is gone. It returns at once, so no test waits for a user.
    ScopedOverride<MessageBoxPresenter> hook{
        MessageBoxPresenterSeam(), [this](const MessageBoxRequest& request) {
            // The global is null while a layout fails, so it is tested before the window is asked
            // for.
            const bool visible = TestForm && TestForm->Handle()->isVisible();
            boxes.push_back({request.text, request.caption, request.modality, visible});
        }};

private:
    // Declared before the override that points to it: members are destroyed in reverse order, so
    // the override ends while the table still exists.
    ResourceTable m_module;
    std::unique_ptr<ScopedOverride<const ResourceTable*>> m_instance;
};

} // namespace

// The real box, not a test's stand-in: a path of some thousands of characters wraps inside the
// screen instead of running off its right edge, and the box's copy hands out the message whole.
TEST(ErrorBox, wrapsALongPathWithinTheScreen_andCopiesTheMessageUnchanged)
{
    QString path = QStringLiteral("/home/user/.local/share/Temp");
    // Adds folders without a space until 3000 characters are reached, so breaking lines at spaces
    // alone could not keep the text on the screen. The current length in each name makes the
    // folders differ.
    while (path.size() < 3000)
        path += QStringLiteral("/Очень_длинная_папка_без_пробелов_номер_") + QString::number(path.size());
    const QString text = QStringLiteral("Cannot create file \"") + path
        + QStringLiteral("/joke_1.mp3\". File name too long.");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect boxGeometry;
    QString copied;
    // Queued before the box opens, because ShowMessageBox does not return until the box is closed;
    // the timer fires in the box's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Leaves the geometry invalid, which the assertion after the box reports as no box shown.
        if (!box)
            return;
        boxGeometry = box->frameGeometry();
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        // sendEvent delivers the key press before it returns, so the clipboard can be read on the
        // next line.
        QApplication::sendEvent(box, &copy);
        copied = QGuiApplication::clipboard()->text();
        box->close();
    });
    ShowMessageBox({text, QStringLiteral("Jokeplayer"), nullptr, MessageBoxModality::Application});
    ASSERT_TRUE(boxGeometry.isValid()) << "no box was shown";
    EXPECT_LE(boxGeometry.width(), screen.width());
    EXPECT_EQ(copied, text);
    const QFontMetrics metrics(QApplication::font());
    const QString wrapped = WrapToWidth(text, metrics, 300);
    // The text has no line break of its own, so taking out all breaks must give it back exactly:
    // wrapping may insert breaks but not drop or change a character.
    EXPECT_EQ(QString(wrapped).remove(u'\n'), text);
    for (const QString& line : wrapped.split(u'\n')) {
        // Measures each run between spaces, since only such a run cannot be broken any further by
        // ordinary word wrapping.
        for (const QString& word : line.split(u' '))
            EXPECT_LE(metrics.horizontalAdvance(word), 300) << word.toStdString();
    }
}

TEST(Title, isTheExecutablesNameCutAtItsFirstFullStopAndLowerCasedAfterItsFirstCharacter)
{
    // "player.new.exe" is cut at its first full stop, not its last, and gives "player";
    // "JokePlayer.EXE" becomes "JokePlayer" and then "Jokeplayer". A name that starts with a full
    // stop leaves nothing. Lower-casing works beyond ASCII, as "ШУТКИ" shows.
    const struct {
        const char* path;
        const char* title;
    } rows[] = {
        {"/opt/Programs/JokePlayer.EXE", "Jokeplayer"},
        {"/JOKES.EXE", "Jokes"},
        {"/opt/tools/player.new.exe", "player"},
        {"/opt/tools/Шутки.exe", "Шутки"},
        {"/opt/tools/ШУТКИ", "Шутки"},
        {"/opt/tools/.exe", ""},
        {"/opt/tools/anekdoty-tulv", "anekdoty-tulv"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TitleFromExecutablePath(QString::fromUtf8(row.path)), QString::fromUtf8(row.title)) << row.path;
}

TEST(ErrorBoxText, appendsAFullStopOnlyAfterCharactersAboveIt)
{
    // The comparison is by character code with the full stop, 0x2E. The question mark (0x3F) lies
    // above it and gets one, giving "Which?."; the exclamation mark (0x21), comma (0x2C) and
    // hyphen (0x2D) lie below it and do not. An empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } rows[] = {
        {"Resource ojoke_1 not found", "Resource ojoke_1 not found."},
        {"Already ends.", "Already ends."},
        {"Which?", "Which?."},
        {"Colon:", "Colon:."},
        {"Digit 7", "Digit 7."},
        {"Кириллица", "Кириллица."},
        {"Bang!", "Bang!"},
        {"(paren)", "(paren)"},
        {"quote\"", "quote\""},
        {"comma,", "comma,"},
        {"hyphen-", "hyphen-"},
        {"blank ", "blank "},
        {"line\n", "line\n"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ErrorBoxText(Exception(QString::fromUtf8(row.message))), QString::fromUtf8(row.shown)) << row.message;
}

TEST(ErrorBoxText, showsTheInnermostMessageUnlessItIsEmpty)
{
    // Each exception holds the one that caused it, so the chain is outer, middle, innermost, and
    // only the last message is shown.
    auto innermost = std::make_shared<Exception>(QStringLiteral("innermost"));
    auto middle = std::make_shared<Exception>(QStringLiteral("middle"), innermost);
    EXPECT_EQ(ErrorBoxText(Exception(QStringLiteral("outer"), middle)), QStringLiteral("innermost."));

    // With an empty innermost message the text falls back to the outermost one; "middle" is passed
    // over.
    auto emptyInnermost = std::make_shared<Exception>(QString());
    auto middle2 = std::make_shared<Exception>(QStringLiteral("middle"), emptyInnermost);
    EXPECT_EQ(ErrorBoxText(Exception(QStringLiteral("outer"), middle2)), QStringLiteral("outer."));
}

TEST_F(Lifecycle, handlerFailuresReachTheErrorBoxCaptionedWithTheTitleAndTheProgramGoesOn)
{
    TApplication application(QStringLiteral("/opt/Programs/JokePlayer.EXE"));
    // Three failures but two boxes: EAbort ends a handler silently, while a standard exception is
    // shown like the platform's own, full stop included.
    Dispatch([] { throw EMCIDeviceError(QStringLiteral("No MCI device open")); });
    Dispatch([] { throw EAbort(QStringLiteral("silent")); });
    Dispatch([] { throw std::runtime_error("plain failure"); });
    // An assertion that stops the test, because the lines below index into the vector.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("No MCI device open."));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Jokeplayer"));
    EXPECT_EQ(boxes[0].modality, MessageBoxModality::Application);
    EXPECT_EQ(boxes[1].text, QStringLiteral("plain failure."));
}

TEST_F(Lifecycle, anEmptyTitleGivesAnEmptyCaption)
{
    // The file name begins with a full stop, so the title cut from it is empty; the caption must
    // stay empty too, with no default put in its place.
    TApplication application(QStringLiteral("/opt/.hidden"));
    Dispatch([] { throw Exception(QStringLiteral("x")); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QString());
}

// The global names the form from the end of its constructor on, so FormCreate can use it; while
// the constructor runs there is nothing there to use.
TEST_F(Lifecycle, formCreateRunsOnceAfterTheWholeLayoutWithTheGlobalAlreadySet)
{
    TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
    application.CreateForm(TestForm);
    ASSERT_NE(TestForm, nullptr);
    EXPECT_EQ(TestForm->referenceDuringConstructor, nullptr);
    EXPECT_EQ(TestForm->referenceAtCreate, TestForm);
    EXPECT_EQ(TestForm->createCount, 1);
    // Both labels exist by then, so the handler ran after the whole layout was read, not when
    // OnCreate was met among the properties.
    EXPECT_EQ(TestForm->componentsAtCreate, 2);
    EXPECT_EQ(application.MainForm(), TestForm);
    // CreateForm only builds the window; showing it is left to Run.
    EXPECT_FALSE(TestForm->Handle()->isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Lifecycle, aFormCreateFailureIsShownBeforeTheWindowAppearsAndTheWindowStillOpens)
{
    TTestForm::failCreate = true;
    TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
    application.CreateForm(TestForm);
    // The box is already recorded although Run has not been called, so the failure is reported
    // during CreateForm.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Resource ojoke_1 not found."));
    EXPECT_FALSE(boxes[0].mainFormVisible);
    ASSERT_NE(TestForm, nullptr);

    bool shownWhileRunning = false;
    // Fires inside Run's loop: it notes whether the window is up, then closes it, which lets Run
    // return.
    QTimer::singleShot(0, [&] {
        shownWhileRunning = TestForm->Handle()->isVisible();
        TestForm->Close();
    });
    EXPECT_EQ(application.Run(), 0);
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_EQ(application.MainForm(), nullptr);
}

TEST_F(Lifecycle, aBrokenLayoutIsFatalWithExitCodeOne)
{
    // In turn: text that is not JSON, an unknown class, an unknown property, an unknown handler
    // and a value of the wrong type.
    const char* layouts[] = {
        "{ not json",
        R"({"class": "TTestForm", "name": "F", "components": [{"class": "TNoSuchClass", "name": "X"}]})",
        R"({"class": "TTestForm", "name": "F", "properties": {"NoSuchProperty": 1}})",
        R"({"class": "TTestForm", "name": "F", "properties": {"OnCreate": "NoSuchHandler"}})",
        R"({"class": "TTestForm", "name": "F", "properties": {"ClientWidth": "wide"}})",
    };
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        boxes.clear();
        UseLayout(layout);
        // Made anew for each layout and destroyed at the end of the round, so one fatal failure
        // does not decide the next round's exit code.
        TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
        application.CreateForm(TestForm);
        // The failed form must not stay reachable through the global.
        EXPECT_EQ(TestForm, nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Application Error"));
        // Distinguishes a fatal start-up failure from a handler's failure, which is shown with
        // Application modality.
        EXPECT_EQ(boxes[0].modality, MessageBoxModality::Task);
        EXPECT_TRUE(boxes[0].text.contains(u"EReadError")) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(u"anekdoty-tulv")) << boxes[0].text.toStdString();
        // No timer closes anything here, so Run has to end by itself.
        EXPECT_EQ(application.Run(), 1);
    }
}

TEST_F(Lifecycle, aMissingLayoutResourceIsFatalToo)
{
    ResourceTable empty;
    // Laid over the fixture's own override and destroyed before it, as well as before the empty
    // table it points to.
    ScopedOverride instance(ProgramResources(), &empty);
    TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
    application.CreateForm(TestForm);
    EXPECT_EQ(TestForm, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(u"EResNotFound"));
    EXPECT_TRUE(boxes[0].text.contains(u"Resource TTESTFORM not found"));
    EXPECT_EQ(application.Run(), 1);
}

TEST_F(Lifecycle, theEndOfTheSessionEndsTheProgramInOrderWithExitCodeZero)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
        application.CreateForm(TestForm);
        // Raised from a timer so that the signal arrives while the event loop is running.
        QTimer::singleShot(0, [signal] { std::raise(signal); });
        EXPECT_EQ(application.Run(), 0) << signal;
        EXPECT_EQ(application.MainForm(), nullptr);
    }
}

// The session may end while the error box of a failed start-up waits for the user: the box goes
// and the program ends with exit code 0, without ever showing its window.
TEST_F(Lifecycle, theEndOfTheSessionDuringTheStartUpErrorBoxEndsTheProgramWithExitCodeZero)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        TTestForm::failCreate = true;
        bool boxEndedBySignal = false;
        // Replaces the fixture's recorder for this round, so boxes stays empty and the callback
        // can block as a modal box would.
        ScopedOverride<MessageBoxPresenter> modalBox{MessageBoxPresenterSeam(), [&](const MessageBoxRequest&) {
                                                         // Stands in for the box's own loop: only the end of the
                                                         // session closes it here.
                                                         QEventLoop loop;
                                                         QTimer::singleShot(0, [signal] { std::raise(signal); });
                                                         QTimer userNeverAnswers;
                                                         // Keeps the test from hanging: if the signal does
                                                         // not close the loop within 10 seconds, the loop
                                                         // ends with 1 and the check for 0 fails.
                                                         userNeverAnswers.setSingleShot(true);
                                                         QObject::connect(&userNeverAnswers, &QTimer::timeout, &loop,
                                                                          [&loop] { loop.exit(1); });
                                                         userNeverAnswers.start(10000);
                                                         boxEndedBySignal = loop.exec() == 0;
                                                     }};
        TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
        application.CreateForm(TestForm);
        EXPECT_TRUE(boxEndedBySignal);
        bool shown = false;
        // Would run if Run started handling events; that it has not run shows that the program
        // ended without getting that far.
        QTimer::singleShot(0, [&] {
            shown = true;
            TestForm->Close();
        });
        EXPECT_EQ(application.Run(), 0);
        EXPECT_FALSE(shown);
        // The program ends here; for the next round the application's "exit now" has to go, and
        // only a run of its loop clears it.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

TEST_F(Lifecycle, theMainFormIsAToolWindowOwnedByTheApplicationWindow)
{
    TApplication application(QStringLiteral("/opt/Programs/JokePlayer.EXE"));
    application.CreateForm(TestForm);
    QWidget* window = TestForm->Handle();
    EXPECT_EQ(window->parentWidget(), application.ApplicationWindow());
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Анекдоты Tulv v0.2"));
    EXPECT_EQ(application.ApplicationWindow()->windowTitle(), QStringLiteral("Jokeplayer"));
    // Equal limits mean that the user cannot resize the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
}

TEST_F(Lifecycle, minimiseAndRestoreOnTheTaskbarEntryHideAndShowTheMainForm)
{
    TApplication application(QStringLiteral("/opt/anekdoty-tulv"));
    application.CreateForm(TestForm);
    QWidget* entry = application.ApplicationWindow();
    // Shown by hand because Run, which would start the program properly, has not been called yet.
    entry->show();
    TestForm->Show();
    // No event loop runs between the state change and the check, so the main form has to follow at
    // once.
    entry->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(TestForm->Handle()->isVisible());
    entry->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(TestForm->Handle()->isVisible());

    // Close on the taskbar entry closes the main form, which ends the program.
    QTimer::singleShot(0, [entry] { entry->close(); });
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(application.MainForm(), nullptr);
}
