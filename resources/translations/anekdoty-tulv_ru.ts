<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage:</source>
        <translation>Использование:</translation>
    </message>
    <message>
        <source>Plays 68 built-in recorded jokes in Russian, sorted into six tabs.
Without arguments it opens the player&apos;s window.

  -h, --help     show this help and exit
      --version  show the program&apos;s name and version and exit

Qt&apos;s standard options go on to Qt, with one dash or two:
</source>
        <translation>Проигрывает 68 встроенных записей анекдотов на русском языке, разложенных по шести вкладкам.
Без аргументов открывает окно проигрывателя.

  -h, --help     показать эту справку и выйти
      --version  показать название и версию программы и выйти

Стандартные параметры Qt передаются Qt, с одним дефисом или двумя:
</translation>
    </message>
    <message>
        <source>missing value after</source>
        <translation>нет значения после</translation>
    </message>
    <message>
        <source>unknown option</source>
        <translation>неизвестный параметр</translation>
    </message>
    <message>
        <source>unexpected argument</source>
        <translation>лишний аргумент</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>the X11 display &apos;%1&apos;</source>
        <translation>дисплей X11 «%1»</translation>
    </message>
    <message>
        <source>the Wayland display &apos;%1&apos;</source>
        <translation>дисплей Wayland «%1»</translation>
    </message>
    <message>
        <source>%1 is unset</source>
        <translation>не задана переменная %1</translation>
    </message>
    <message>
        <source>%1 and %2 are unset</source>
        <translation>не заданы переменные %1 и %2</translation>
    </message>
    <message>
        <source>cannot open the window without a display (%1)</source>
        <translation>невозможно открыть окно без дисплея (%1)</translation>
    </message>
    <message>
        <source>cannot open %1</source>
        <translation>не удаётся открыть %1</translation>
    </message>
    <message>
        <source>cannot open %1, nor %2</source>
        <translation>не удаётся открыть ни %1, ни %2</translation>
    </message>
    <message>
        <source>, nor </source>
        <translation>, ни </translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>Files</name>
    <message>
        <source>&quot;%1&quot; in that path is a file, not a folder</source>
        <translation>«%1» на этом пути — файл, а не папка</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; in that path cannot be written: %2</source>
        <translation>В папку «%1» на этом пути нельзя записать: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; in that path is a link to nothing</source>
        <translation>«%1» на этом пути — ссылка в никуда</translation>
    </message>
    <message>
        <source>A folder with content stands in its place; remove it</source>
        <translation>На его месте стоит папка с содержимым; удалите её</translation>
    </message>
</context>
<context>
    <name>Media</name>
    <message>
        <source>The call completed successfully.</source>
        <translation>Вызов выполнен успешно.</translation>
    </message>
    <message>
        <source>The media device is not open.</source>
        <translation>Устройство воспроизведения не открыто.</translation>
    </message>
    <message>
        <source>No audio output is available.</source>
        <translation>Нет доступного аудиовыхода.</translation>
    </message>
    <message>
        <source>A GStreamer plugin that plays MP3 files is missing.</source>
        <translation>Не установлен модуль GStreamer для воспроизведения файлов MP3.</translation>
    </message>
    <message>
        <source>The recording file is missing.</source>
        <translation>Файл записи отсутствует.</translation>
    </message>
    <message>
        <source>The audio output does not respond.</source>
        <translation>Аудиовыход не отвечает.</translation>
    </message>
    <message>
        <source>The media system failed.</source>
        <translation>Сбой мультимедийной системы.</translation>
    </message>
    <message>
        <source>The recording is not a regular file.</source>
        <translation>Запись не является обычным файлом.</translation>
    </message>
    <message>
        <source>The recording file cannot be read.</source>
        <translation>Файл записи не удаётся прочитать.</translation>
    </message>
    <message>
        <source>The recording file is damaged or is not an MP3 file.</source>
        <translation>Файл записи повреждён или не является файлом MP3.</translation>
    </message>
    <message>
        <source>The recording file &quot;%1&quot; is missing.</source>
        <translation>Файл записи «%1» отсутствует.</translation>
    </message>
    <message>
        <source>Every device identifier is in use.</source>
        <translation>Все идентификаторы устройств заняты.</translation>
    </message>
</context>
</TS>
