#!/usr/bin/env python3
"""What the recordings say, as the speech engine reports it: runs
`tools/content/gen_recordings.py --stress` with only espeak-ng on PATH (no lame, sox or ffmpeg)
and checks that its transcript covers every recording of jokes.txt, says each joke's text, gives
every word of two or more syllables exactly one stress (or an ё), says the words a listener hears
at once when they go wrong as a Russian reader says them, says every word as
tools/content/transcript.txt (the transcript two readers reviewed word by word) says it, and leaves
the recordings untouched.
Softness and silent letters do not show in a stress transcript: for those it checks the phoneme
input that the generator gives the engine for every such word of the texts.

Usage: stress_transcript_test.py SOURCE_DIR
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.environ.get("TULV_SOURCE_DIR", "."))
SCRIPT = os.path.join(SOURCE_DIR, "tools", "content", "gen_recordings.py")
JOKES = os.path.join(SOURCE_DIR, "tools", "content", "jokes.txt")
REVIEWED = os.path.join(SOURCE_DIR, "tools", "content", "transcript.txt")
RECORDINGS = os.path.join(SOURCE_DIR, "resources", "recordings")

# The generator's own reading of jokes.txt (its markup) and of the lexicon; importing it runs no tool.
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "content"))
import gen_recordings  # noqa: E402

ACUTE = "\u0301"
VOWELS = set("аеёиоуыэюяАЕЁИОУЫЭЮЯ")
WORD = re.compile("[А-Яа-яЁё\u0301]+(?:-[А-Яа-яЁё\u0301]+)*")
LEANING_PARTICLES = {"нибудь", "либо", "таки"}

# Words the engine's own dictionary says wrong, in the recording where a listener meets them.
HEARD = [
    ("BJOKE_6", "Чёрный Я́щик"),
    ("SJOKE_7", "Я же пулемёт приноси́л!"),
    ("VJOKE_12", "Вертолётчик на медкоми́ссии."),
    ("MJOKE_8", "Допро́с матёрого ста́лкера."),
    ("MJOKE_9", "Ста́лкер на перекрёстке."),
    ("OJOKE_2", "Го́споди, хорошо́-то как!"),
    ("SJOKE_6", "Двена́дцать косяко́в."),
    ("DJOKE_6", "Чу́до тра́вка."),
    ("MJOKE_3", "Пото́м у́дочку. Пото́м Петро́вича»"),
    ("BJOKE_3", "в одни́х труса́х."),
    ("DJOKE_8", "Свобо́довец в Лима́нске."),
    ("DJOKE_2", "Два свобо́довца и та́кса."),
    ("OJOKE_6", "со свобо́довцами"),
    ("BJOKE_5", "Купола́ зна́чат"),
    ("DJOKE_3", "«А втора́я кому́?»"),
    ("DJOKE_8", "Стою́ в це́нтре Лима́нска"),
    ("DJOKE_8", "Э́то пятиэта́жка ухо́дит"),
    ("VJOKE_6", "дорого́й, как вертолёт"),
    ("MJOKE_3", "на берегу́ о́зера"),
    ("VJOKE_7", "Психиа́тр го́спиталя"),
    ("DJOKE_7", "Уку́ренные свобо́довцы."),
    ("VJOKE_10", "Но́вый палка́н на ча́сти."),
    ("VJOKE_11", "Салабо́н в вещёвке."),
    ("OJOKE_7", "Са́мая ста́лкерская маши́на."),
    ("DJOKE_9", "сам себе́ отдаю́"),
    ("VJOKE_11", "со светя́щимися стре́лками"),
    ("MJOKE_7", "ничего́ не зага́дывай"),
    ("MJOKE_9", "в трёхста́х ме́трах"),
    ("OJOKE_3", "«Лечи́. Вот, плачу́»"),
    ("OJOKE_10", "на Агропро́ме"),
    ("VJOKE_3", "при вы́бросе"),
]


def jokes():
    entries = {}
    with open(JOKES, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                name, title, text = (part.strip() for part in line.split(" | ", 2))
                entries[name] = (title, gen_recordings.plain_text(text))
    return entries


def reviewed_transcript():
    """{recording: text} of transcript.txt, the stressed transcript that two readers reviewed."""
    lines = {}
    with open(REVIEWED, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                name, _, text = line.partition("\t")
                lines[name] = text
    return lines


def plain(text):
    return text.replace(ACUTE, "").replace("ё", "е").replace("Ё", "Е")


def recordings_digest():
    digest = hashlib.sha256()
    for name in sorted(os.listdir(RECORDINGS)):
        path = os.path.join(RECORDINGS, name)
        digest.update(name.encode())
        digest.update(str(os.stat(path).st_mtime_ns).encode())
        with open(path, "rb") as f:
            digest.update(f.read())
    return digest.hexdigest()


class StressTranscript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        espeak = shutil.which("espeak-ng")
        if espeak is None:
            raise AssertionError("espeak-ng is not on PATH")
        cls.before = recordings_digest()
        with tempfile.TemporaryDirectory() as bin_dir:
            os.symlink(espeak, os.path.join(bin_dir, "espeak-ng"))
            env = dict(os.environ, PATH=bin_dir)
            run = subprocess.run([sys.executable, SCRIPT, "--stress"], capture_output=True, text=True, env=env,
                                 cwd=bin_dir)
        cls.status, cls.stderr = run.returncode, run.stderr
        cls.lines = {}
        cls.duplicates = []
        for line in run.stdout.splitlines():
            name, _, text = line.partition("\t")
            if name in cls.lines:
                cls.duplicates.append(name)
            cls.lines[name] = text
        cls.after = recordings_digest()

    def test_runsWithOnlyTheSpeechEngine_andWritesNoRecording(self):
        self.assertEqual(self.status, 0, self.stderr)
        self.assertEqual(self.before, self.after)

    def test_oneLinePerRecording_titleThenJoke(self):
        expected = jokes()
        self.assertEqual(len(expected), 68)
        self.assertEqual(sorted(self.lines), sorted(expected))
        self.assertEqual(self.duplicates, [])
        for name, (title, text) in expected.items():
            with self.subTest(name):
                said = plain(self.lines.get(name, ""))
                self.assertTrue(said.endswith(" " + plain(text)), said)
                # The title comes first, as written or as a reader says it (digits as words, a
                # hyphen or dash between blanks as one word): every word of it, in order.
                # Compared part by part, since a reader may say "Чудо – травка" as two words.
                spoken_title = iter(p for w in WORD.findall(said[: -len(plain(text)) - 1]) for p in w.split("-"))
                for word in WORD.findall(plain(title.replace(" - ", "-").replace(" – ", "-"))):
                    for part in word.split("-"):
                        self.assertIn(part, spoken_title, said)

    def test_everyWordOfTwoOrMoreSyllables_carriesExactlyOneStressOrAnYo(self):
        # Each part of a hyphenated word is a word of its own to the ear (па́па-кровосо́с), except
        # the particles that lean on the word before them (что́-нибудь).
        for name, text in self.lines.items():
            for word in WORD.findall(text):
                for at, ch in enumerate(word):
                    if ch == ACUTE:
                        self.assertIn(word[at - 1], VOWELS, word)
                for part in word.split("-"):
                    with self.subTest(name=name, word=word, part=part):
                        letters = part.replace(ACUTE, "")
                        vowels = sum(ch in VOWELS for ch in letters)
                        acutes = part.count(ACUTE)
                        if letters.lower() in LEANING_PARTICLES:
                            self.assertEqual(acutes, 0)
                        elif vowels >= 2:
                            self.assertTrue(acutes == 1 or (acutes == 0 and any(ch in "ёЁ" for ch in letters)))
                        else:
                            # A one-syllable word needs no mark, except before a particle (что́-то).
                            self.assertLessEqual(acutes, 1 if "-" in word else 0)
                if "-" in word:
                    self.assertTrue(ACUTE in word or any(ch in "ёЁ" for ch in word), word)

    def test_noJoke_opensWithItsTitle(self):
        # The voice reads the title first: a text opening with it has it said twice.
        for name, (title, text) in jokes().items():
            with self.subTest(name):
                title_words = [w.lower() for w in WORD.findall(plain(title))]
                self.assertNotEqual([w.lower() for w in WORD.findall(plain(text))][: len(title_words)], title_words)

    def test_everyWord_isSaidAsTheReviewedTranscriptSaysIt(self):
        # Word by word, so that a stress moved to another syllable, an ё lost or a word dropped
        # shows as the word it is, where it stands.
        reviewed = reviewed_transcript()
        self.assertEqual(sorted(reviewed), sorted(self.lines))
        for name, text in self.lines.items():
            with self.subTest(name):
                said, expected = WORD.findall(text), WORD.findall(reviewed.get(name, ""))
                wrong = [f"word {at + 1}: {got} for {want}"
                         for at, (got, want) in enumerate(zip(said, expected)) if got != want]
                self.assertEqual(wrong, [])
                self.assertEqual(len(said), len(expected), f"{len(said)} words for {len(expected)}")

    def test_wordsTheEngineGetsWrongByItself_areSaidRight(self):
        for name, phrase in HEARD:
            with self.subTest(name=name, phrase=phrase):
                self.assertIn(phrase, self.lines.get(name, ""))


class SoftEndingsAndSilentLetters(unittest.TestCase):
    """The engine says a final нь, ль or вь hard (the same audio as without the soft sign), a final
    зь or жь voiced, and speaks the в of "чувство" and the д of "праздник": every such word of
    the texts must reach it as phonemes that keep the consonant soft (followed by the glide I^, as
    the engine itself softens a final р), devoice it or leave the letter out."""

    @classmethod
    def setUpClass(cls):
        respellings, cls.phonemes = gen_recordings.read_lexicon()
        cls.words = set()
        for _, title, markup in gen_recordings.read_jokes():
            for part in (gen_recordings.spoken(title, respellings), gen_recordings.plain_text(markup)):
                cls.words.update(w.lower() for w in gen_recordings.CYRILLIC_WORD.findall(part))

    def test_wordsEndingInASoftSign_reachTheEngineSoft(self):
        soft = sorted(w for w in self.words if re.search("[нлвбпф]ь$", w))
        self.assertGreater(len(soft), 5)
        for word in soft:
            with self.subTest(word=word):
                self.assertRegex(self.phonemes.get(word, ""), r";I\^\]\]$")

    def test_finalSoftZeAndZhe_reachTheEngineDevoiced(self):
        # The engine devoices a final ж, в or д but says a final зь or жь voiced (связь, лезь,
        # молодёжь), as no Russian reader does.
        for word in sorted(w for w in self.words if re.search("[зж]ь$", w)):
            with self.subTest(word=word):
                self.assertRegex(self.phonemes.get(word, ""), r"(s;|S)\]\]$")

    def test_silentLetters_areNotSpoken(self):
        for letters, said, unsaid in (("вств", "stv", "vstv"), ("здн", "zn", "zdn"), ("стн", "sn", "stn")):
            for word in sorted(w for w in self.words if letters in w):
                with self.subTest(word=word):
                    reading = self.phonemes.get(word, "")
                    self.assertIn(said, reading.replace(";", ""))
                    self.assertNotIn(unsaid, reading.replace(";", ""))


if __name__ == "__main__":
    unittest.main(verbosity=1)
