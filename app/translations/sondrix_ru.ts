<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TRecentPlaces</name>
    <message>
        <source>No recent sources</source>
        <translation>Недавних исходных файлов нет</translation>
    </message>
    <message>
        <source>%1 (missing)</source>
        <translation>%1 (отсутствует)</translation>
    </message>
    <message>
        <source>&amp;Clear recent places</source>
        <translation>&amp;Очистить список недавних мест</translation>
    </message>
</context>
<context>
    <name>TWindowTexts</name>
    <message>
        <source>Conversion successfully completed</source>
        <translation>Преобразование завершено.</translation>
    </message>
    <message>
        <source>Wrong file format.
Line No %1 of
%2</source>
        <translation>Неверный формат файла.
Строка %1 файла
%2</translation>
    </message>
    <message>
        <source>Specify source and target filenames.</source>
        <translation>Укажите имена исходного и выходного файлов.</translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation>файл не существует</translation>
    </message>
    <message>
        <source>the name is not valid</source>
        <translation>недопустимое имя файла</translation>
    </message>
    <message>
        <source>the folder does not exist</source>
        <translation>папка не существует</translation>
    </message>
    <message>
        <source>the target is a folder</source>
        <translation>выходной файл является папкой</translation>
    </message>
    <message>
        <source>the folder is read-only</source>
        <translation>папка доступна только для чтения</translation>
    </message>
    <message>
        <source>access is denied</source>
        <translation>доступ запрещён</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>диск заполнен</translation>
    </message>
    <message>
        <source>the target is the source</source>
        <translation>выходной файл совпадает с исходным</translation>
    </message>
    <message>
        <source>too many files are open</source>
        <translation>открыто слишком много файлов</translation>
    </message>
    <message>
        <source>input/output error %1</source>
        <translation>ошибка ввода-вывода %1</translation>
    </message>
    <message>
        <source>input/output error %1 (%2)</source>
        <translation>ошибка ввода-вывода %1 (%2)</translation>
    </message>
    <message>
        <source>the NetCDF library failed to write it</source>
        <translation>библиотека NetCDF не смогла его записать</translation>
    </message>
    <message>
        <source>The source file cannot be read:</source>
        <translation>Исходный файл не удаётся прочитать:</translation>
    </message>
    <message>
        <source>The target file cannot be written:</source>
        <translation>Выходной файл не удаётся записать:</translation>
    </message>
    <message>
        <source>%1
%2
Reason: %3.</source>
        <translation>%1
%2
Причина: %3.</translation>
    </message>
    <message>
        <source>The target file already exists:
%1
</source>
        <translation>Выходной файл уже существует:
%1
</translation>
    </message>
    <message>
        <source>It looks like TGM-3M station data (its first line is a layout-%1 station record), not a spreadsheet.
</source>
        <translation>Похоже, это станционные данные TGM-3M (первая строка — станционная запись формата %1), а не таблица.
</translation>
    </message>
    <message>
        <source>Its data will be lost. Replace it?</source>
        <translation>Его данные будут потеряны. Заменить его?</translation>
    </message>
    <message>
        <source>The target is the source:
%1
Converting a file onto itself would destroy it. Choose another target file.</source>
        <translation>Выходной файл совпадает с исходным:
%1
Преобразование файла в самого себя уничтожило бы его. Выберите другой выходной файл.</translation>
    </message>
    <message>
        <source>A conversion is running.
Stop it and remove the unfinished target file?</source>
        <translation>Идёт преобразование.
Остановить его и удалить незавершённый выходной файл?</translation>
    </message>
    <message>
        <source>Stations written: %1
Rows written: %2</source>
        <translation>Записано станций: %1
Записано строк: %2</translation>
    </message>
    <message>
        <source>Dates: %1 to %2</source>
        <translation>Даты: с %1 по %2</translation>
    </message>
    <message>
        <source>Latitude: %1 to %2 (north positive)</source>
        <translation>Широта: от %1 до %2 (северная положительна)</translation>
    </message>
    <message>
        <source>Longitude: %1 to %2 (east positive)</source>
        <translation>Долгота: от %1 до %2 (восточная положительна)</translation>
    </message>
    <message>
        <source>There is no file to convert among them: a folder gives its TGM-3M files (*.dat).</source>
        <translation>Среди них нет файла для преобразования: из папки берутся её файлы TGM-3M (*.dat).</translation>
    </message>
    <message>
        <source>The files cannot be converted into one folder:
%1.
Nothing was written.</source>
        <translation>Файлы нельзя преобразовать в одну папку:
%1.
Ничего не записано.</translation>
    </message>
    <message numerus="yes">
        <source>%n of the target files already exist in
%1
Their data will be lost. Replace them?</source>
        <translation>
            <numerusform>В папке
%1
уже есть %n выходной файл. Его данные будут потеряны. Заменить его?</numerusform>
            <numerusform>В папке
%1
уже есть %n выходных файла. Их данные будут потеряны. Заменить их?</numerusform>
            <numerusform>В папке
%1
уже есть %n выходных файлов. Их данные будут потеряны. Заменить их?</numerusform>
        </translation>
    </message>
    <message>
        <source>The desktop could not open
%1
It may have no program for it.</source>
        <translation>Не удалось открыть
%1
Возможно, для него нет программы.</translation>
    </message>
    <message>
        <source>No target file was left at
%1</source>
        <translation>Выходного файла нет:
%1</translation>
    </message>
    <message>
        <source>The target file
%1
was not changed.</source>
        <translation>Выходной файл
%1
не изменён.</translation>
    </message>
    <message>
        <source>The stations before line %1 were kept in a complete file at
%2</source>
        <translation>Станции до строки %1 сохранены в целом файле
%2</translation>
    </message>
    <message>
        <source>The target
%1
is written where it stands: what went out before the end went to it.</source>
        <translation>Выходной файл
%1
записывается на месте: в него ушло то, что было записано до остановки.</translation>
    </message>
    <message>
        <source>The target file
%1
has other names and is written where it stands: it was emptied.</source>
        <translation>Выходной файл
%1
имеет другие имена и записывается на месте: он очищен.</translation>
    </message>
    <message>
        <source>Unknown file format:
%1
Its first line is not a layout-%2 station record.</source>
        <translation>Неизвестный формат файла:
%1
Его первая строка не является станционной записью формата %2.</translation>
    </message>
    <message>
        <source>Out of memory at line %1.</source>
        <translation>Недостаточно памяти (строка %1).</translation>
    </message>
    <message>
        <source>The program failed at line %1: %2.</source>
        <translation>Сбой программы на строке %1: %2.</translation>
    </message>
    <message>
        <source>Conversion stopped.</source>
        <translation>Преобразование остановлено.</translation>
    </message>
    <message>
        <source>the source is a folder</source>
        <translation>исходный файл является папкой</translation>
    </message>
    <message numerus="yes">
        <source>%1 fields with blanks after their digits, read as zeros</source>
        <translation>
            <numerusform>%1 поле с пробелами после цифр, прочитанными как нули</numerusform>
            <numerusform>%1 поля с пробелами после цифр, прочитанными как нули</numerusform>
            <numerusform>%1 полей с пробелами после цифр, прочитанными как нули</numerusform>
        </translation>
    </message>
    <message>
        <source>another conversion is writing it</source>
        <translation>в него пишет другое преобразование</translation>
    </message>
    <message>
        <source>it must not be written where it stands</source>
        <translation>его нельзя записать там, где он стоит</translation>
    </message>
    <message>
        <source>NetCDF (CF conventions)</source>
        <translation>NetCDF (соглашения CF)</translation>
    </message>
    <message>
        <source>ODV spreadsheet</source>
        <translation>таблица ODV</translation>
    </message>
    <message>
        <source>Target: %1</source>
        <translation>Выходной файл: %1</translation>
    </message>
    <message>
        <source>Format: %1</source>
        <translation>Формат: %1</translation>
    </message>
    <message>
        <source>Oceanographic data converter
from TGM-3M format
to ODV spreadsheet and NetCDF.

Version %1

Mailto: support@sondrix.example</source>
        <translation>Конвертер океанографических данных
из формата TGM-3M
в таблицу ODV и NetCDF.

Версия %1

Почта: support@sondrix.example</translation>
    </message>
    <message>
        <source>- Conversion FROM %1 TO %2 failed: %3</source>
        <translation>- Преобразование ИЗ %1 В %2 не удалось: %3</translation>
    </message>
    <message>
        <source>- Conversion FROM %1 TO %2 Successfully completed</source>
        <translation>- Преобразование ИЗ %1 В %2 успешно завершено</translation>
    </message>
    <message>
        <source>- Unknown file format: %1</source>
        <translation>- Неизвестный формат файла: %1</translation>
    </message>
    <message>
        <source>: Wrong file format. File: %1 Line No: %2</source>
        <translation>: Неверный формат файла. Файл: %1 Строка: %2</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>недостаточно памяти</translation>
    </message>
    <message>
        <source>the program failed at line %1: %2</source>
        <translation>сбой программы в строке %1: %2</translation>
    </message>
    <message>
        <source>- Conversion FROM %1 TO %2 Stopped</source>
        <translation>- Преобразование ИЗ %1 В %2 остановлено</translation>
    </message>
    <message>
        <source>Log: Started </source>
        <translation>Журнал: начат </translation>
    </message>
    <message>
        <source>NetCDF attributes from %1</source>
        <translation>Атрибуты NetCDF из %1</translation>
    </message>
    <message>
        <source>No NetCDF attributes file</source>
        <translation>Файла атрибутов NetCDF нет</translation>
    </message>
    <message>
        <source>No NetCDF attributes file at %1</source>
        <translation>Файла атрибутов NetCDF нет: %1</translation>
    </message>
    <message>
        <source>The NetCDF attributes file
%1
line %2: an attribute needs NAME=VALUE.
Nothing was written.</source>
        <translation>Файл атрибутов NetCDF
%1
строка %2: атрибут пишется как ИМЯ=ЗНАЧЕНИЕ.
Ничего не записано.</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>это папка</translation>
    </message>
    <message>
        <source>The NetCDF attributes file cannot be read:
%1
Reason: %2.
Nothing was written.</source>
        <translation>Файл атрибутов NetCDF не удаётся прочитать:
%1
Причина: %2.
Ничего не записано.</translation>
    </message>
</context>
<context>
    <name>sondrix::TAudioPlayer</name>
    <message>
        <source>The sound is not an uncompressed RIFF WAVE sound.</source>
        <translation>Звук не является несжатым звуком RIFF WAVE.</translation>
    </message>
    <message>
        <source>There is no audio output device.</source>
        <translation>Нет устройства вывода звука.</translation>
    </message>
    <message>
        <source>The audio output device refuses the sound&apos;s format.</source>
        <translation>Устройство вывода звука не принимает формат звука.</translation>
    </message>
    <message>
        <source>The audio output device could not be opened.</source>
        <translation>Не удалось открыть устройство вывода звука.</translation>
    </message>
</context>
<context>
    <name>sondrix::TBatchSummaryWindow</name>
    <message>
        <source>Sondrix - converted files</source>
        <translation>Sondrix - преобразованные файлы</translation>
    </message>
    <message>
        <source>Source file</source>
        <translation>Исходный файл</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>Converted files</source>
        <translation>Преобразованные файлы</translation>
    </message>
    <message>
        <source>Every source of the batch and its outcome; Enter opens the source in the data view</source>
        <translation>Каждый исходный файл пакета и его результат; Enter открывает исходный файл в окне данных</translation>
    </message>
    <message>
        <source>Enter or a double-click opens the source in the data view</source>
        <translation>Enter или двойной щелчок открывает исходный файл в окне данных</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>not converted: the batch was stopped</source>
        <translation>не преобразован: пакет остановлен</translation>
    </message>
    <message>
        <source>unknown format: the first line is not a layout-%1 station record; nothing written</source>
        <translation>неизвестный формат: первая строка не является станционной записью формата %1; ничего не записано</translation>
    </message>
    <message>
        <source>I/O failure: %1</source>
        <translation>ошибка ввода-вывода: %1</translation>
    </message>
    <message>
        <source>stopped: not written</source>
        <translation>остановлен: не записан</translation>
    </message>
    <message>
        <source>%1 of %2 files converted into
%3</source>
        <translation>Преобразовано файлов: %1 из %2, в папку
%3</translation>
    </message>
    <message numerus="yes">
        <source>converted: %1 stations</source>
        <translation>
            <numerusform>преобразован: %1 станция</numerusform>
            <numerusform>преобразован: %1 станции</numerusform>
            <numerusform>преобразован: %1 станций</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 rows</source>
        <translation>
            <numerusform>, %1 строка</numerusform>
            <numerusform>, %1 строки</numerusform>
            <numerusform>, %1 строк</numerusform>
        </translation>
    </message>
    <message>
        <source>wrong format at line %1</source>
        <translation>неверный формат в строке %1</translation>
    </message>
    <message>
        <source>; the stations before it were kept</source>
        <translation>; станции до неё сохранены</translation>
    </message>
    <message>
        <source>; the old target was not changed</source>
        <translation>; прежний выходной файл не изменён</translation>
    </message>
    <message>
        <source>; no target was written</source>
        <translation>; выходной файл не записан</translation>
    </message>
    <message>
        <source>stopped: the old target was not changed</source>
        <translation>остановлено: прежний выходной файл не изменён</translation>
    </message>
</context>
<context>
    <name>sondrix::TCompanionWindows</name>
    <message>
        <source>View</source>
        <translation>Данные</translation>
    </message>
    <message>
        <source>See the source&apos;s stations, profiles and problems (Ctrl+I)</source>
        <translation>Показать станции, профили и ошибки исходного файла (Ctrl+I)</translation>
    </message>
    <message>
        <source>Data view</source>
        <translation>Окно данных</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>The manual of the program (F1)</source>
        <translation>Руководство по программе (F1)</translation>
    </message>
</context>
<context>
    <name>sondrix::TCruiseMap</name>
    <message>
        <source>Station map</source>
        <translation>Карта станций</translation>
    </message>
    <message>
        <source>Wheel: zoom, drag: pan, click: choose a station, double-click: all</source>
        <translation>Колесо: масштаб, перетаскивание: сдвиг, щелчок: выбор станции, двойной щелчок: все станции</translation>
    </message>
    <message>
        <source>No stations</source>
        <translation>Станций нет</translation>
    </message>
    <message numerus="yes">
        <source>%n stations far from the others</source>
        <translation>
            <numerusform>%n станция далеко от остальных</numerusform>
            <numerusform>%n станции далеко от остальных</numerusform>
            <numerusform>%n станций далеко от остальных</numerusform>
        </translation>
    </message>
    <message>
        <source>N</source>
        <comment>north, after degrees of latitude</comment>
        <translation> с.ш.</translation>
    </message>
    <message>
        <source>S</source>
        <comment>south, after degrees of latitude</comment>
        <translation> ю.ш.</translation>
    </message>
    <message>
        <source>E</source>
        <comment>east, after degrees of longitude</comment>
        <translation> в.д.</translation>
    </message>
    <message>
        <source>W</source>
        <comment>west, after degrees of longitude</comment>
        <translation> з.д.</translation>
    </message>
</context>
<context>
    <name>sondrix::TDataView</name>
    <message>
        <source>Sondrix - Data view</source>
        <translation>Sondrix - окно данных</translation>
    </message>
    <message>
        <source>&amp;Source...</source>
        <translation>&amp;Исходный файл...</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>Недавние</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>&amp;Parameter:</source>
        <translation>&amp;Параметр:</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>Станции</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Строка</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Problem</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Problems</source>
        <translation>Ошибки</translation>
    </message>
    <message>
        <source>Line of the problem</source>
        <translation>Строка с ошибкой</translation>
    </message>
    <message>
        <source>S&amp;tations</source>
        <translation>&amp;Станции</translation>
    </message>
    <message>
        <source>P&amp;roblems</source>
        <translation>&amp;Ошибки</translation>
    </message>
    <message>
        <source>Source file</source>
        <translation>Исходный файл</translation>
    </message>
    <message>
        <source>TGM-3M files (*.dat)</source>
        <translation>Файлы TGM-3M (*.dat)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>Cannot read the source: %1</source>
        <translation>Исходный файл не удаётся прочитать: %1</translation>
    </message>
    <message numerus="yes">
        <source>Layout %1, %n stations</source>
        <translation>
            <numerusform>Формат %1, %n станция</numerusform>
            <numerusform>Формат %1, %n станции</numerusform>
            <numerusform>Формат %1, %n станций</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 rows</source>
        <translation>
            <numerusform>, %1 строка</numerusform>
            <numerusform>, %1 строки</numerusform>
            <numerusform>, %1 строк</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 problems</source>
        <translation>
            <numerusform>, %1 ошибка</numerusform>
            <numerusform>, %1 ошибки</numerusform>
            <numerusform>, %1 ошибок</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (the first %1 listed)</source>
        <translation>
            <numerusform> (в списке первая %1)</numerusform>
            <numerusform> (в списке первые %1)</numerusform>
            <numerusform> (в списке первые %1)</numerusform>
        </translation>
    </message>
    <message>
        <source>, stopped</source>
        <translation>, чтение остановлено</translation>
    </message>
    <message>
        <source>P&amp;roblems (%1)</source>
        <translation>&amp;Ошибки (%1)</translation>
    </message>
    <message>
        <source>Cannot read the profile: %1</source>
        <translation>Профиль не удаётся прочитать: %1</translation>
    </message>
    <message>
        <source>Cannot read the line: %1</source>
        <translation>Строку не удаётся прочитать: %1</translation>
    </message>
    <message>
        <source>Line %1: past the end of the source</source>
        <translation>Строка %1: за концом исходного файла</translation>
    </message>
    <message>
        <source>Line %1, columns %2:</source>
        <translation>Строка %1, колонки %2:</translation>
    </message>
    <message>
        <source>Line %1:</source>
        <translation>Строка %1:</translation>
    </message>
    <message>
        <source>Notice: %1</source>
        <translation>Замечание: %1</translation>
    </message>
    <message numerus="yes">
        <source>, %1 notices</source>
        <translation>
            <numerusform>, %1 замечание</numerusform>
            <numerusform>, %1 замечания</numerusform>
            <numerusform>, %1 замечаний</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>P&amp;roblems (%1, %2 notices)</source>
        <translation>
            <numerusform>&amp;Ошибки (%1, %2 замечание)</numerusform>
            <numerusform>&amp;Ошибки (%1, %2 замечания)</numerusform>
            <numerusform>&amp;Ошибки (%1, %2 замечаний)</numerusform>
        </translation>
    </message>
    <message>
        <source>Depth</source>
        <translation>Глубина</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Температура</translation>
    </message>
    <message>
        <source>Salinity</source>
        <translation>Солёность</translation>
    </message>
    <message>
        <source>Alc</source>
        <translation>Щёлочность</translation>
    </message>
    <message>
        <source>PSum</source>
        <translation>Фосфор общий</translation>
    </message>
    <message>
        <source>TotNIT</source>
        <translation>Азот общий</translation>
    </message>
    <message>
        <source>CLOROPHILL_A</source>
        <translation>Хлорофилл a</translation>
    </message>
    <message>
        <source>Okisl</source>
        <translation>Окисляемость</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
    <message>
        <source>C</source>
        <translation>°C</translation>
    </message>
    <message>
        <source>promille</source>
        <translation>‰</translation>
    </message>
    <message>
        <source>mg-at/l</source>
        <translation>мг-ат/л</translation>
    </message>
    <message>
        <source>mg-ecv/l</source>
        <translation>мг-экв/л</translation>
    </message>
    <message>
        <source>ml-g/l</source>
        <translation>мл-г/л</translation>
    </message>
</context>
<context>
    <name>sondrix::THelpWindow</name>
    <message>
        <source>Sondrix - Help</source>
        <translation>Sondrix - справка</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Руководство</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>sondrix::TMainWindow</name>
    <message>
        <source>Convert</source>
        <translation>Преобразовать</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Stop the conversion (Esc); the target is not written</source>
        <translation>Остановить преобразование (Esc); выходной файл не записывается</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Журнал</translation>
    </message>
    <message>
        <source>Outcomes of the conversions</source>
        <translation>Результаты преобразований</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Ход преобразования</translation>
    </message>
    <message>
        <source>Lights from the left as the conversion goes on</source>
        <translation>Загорается слева направо по ходу преобразования</translation>
    </message>
    <message>
        <source>Stops the conversion; the target is not written</source>
        <translation>Останавливает преобразование; выходной файл не записывается</translation>
    </message>
    <message>
        <source>%1 of the source converted</source>
        <translation>Преобразовано %1 исходного файла</translation>
    </message>
    <message>
        <source>%1 of the files converted</source>
        <translation>Преобразовано %1 файлов</translation>
    </message>
</context>
<context>
    <name>sondrix::TMessageDialog</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Да</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Нет</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Подтверждение</translation>
    </message>
    <message>
        <source>Open &amp;folder</source>
        <translation>Открыть &amp;папку</translation>
    </message>
    <message>
        <source>Open &amp;target</source>
        <translation>Открыть &amp;выходной файл</translation>
    </message>
    <message>
        <source>Shows the target&apos;s folder in the file manager</source>
        <translation>Показывает папку выходного файла в файловом менеджере</translation>
    </message>
    <message>
        <source>Opens the target with the desktop&apos;s program for it</source>
        <translation>Открывает выходной файл программой, которую рабочий стол назначил для него</translation>
    </message>
</context>
<context>
    <name>sondrix::TPathsPanel</name>
    <message>
        <source>TGM-3M files (*.dat)</source>
        <translation>Файлы TGM-3M (*.dat)</translation>
    </message>
    <message>
        <source>TGM-3M layout %1 files (*.dat)</source>
        <translation>Файлы TGM-3M формата %1 (*.dat)</translation>
    </message>
    <message>
        <source>ODV Spreadsheet (*.txt)</source>
        <translation>Таблица ODV (*.txt)</translation>
    </message>
    <message>
        <source>an ODV spreadsheet</source>
        <translation>таблицу ODV</translation>
    </message>
    <message>
        <source>NetCDF (*.nc)</source>
        <translation>Файл NetCDF (*.nc)</translation>
    </message>
    <message>
        <source>NetCDF</source>
        <translation>файл NetCDF</translation>
    </message>
    <message>
        <source>Specify file: the TGM-3M source (*.dat)</source>
        <translation>Укажите файл: исходный файл TGM-3M (*.dat)</translation>
    </message>
    <message>
        <source>&amp;Source file</source>
        <translation>&amp;Исходный файл</translation>
    </message>
    <message>
        <source>Specify file: the ODV spreadsheet to write (*.txt)</source>
        <translation>Укажите файл: таблица ODV для записи (*.txt)</translation>
    </message>
    <message>
        <source>&amp;Target file</source>
        <translation>&amp;Выходной файл</translation>
    </message>
    <message>
        <source>Convert the whole &amp;folder</source>
        <translation>Преобразовать всю &amp;папку</translation>
    </message>
    <message>
        <source>Names the source path box</source>
        <translation>Подпись поля пути исходного файла</translation>
    </message>
    <message>
        <source>Names the target path box</source>
        <translation>Подпись поля пути выходного файла</translation>
    </message>
    <message>
        <source>Source file</source>
        <translation>Исходный файл</translation>
    </message>
    <message>
        <source>TGM-3M source file (*.dat)</source>
        <translation>Исходный файл TGM-3M (*.dat)</translation>
    </message>
    <message>
        <source>Target file</source>
        <translation>Выходной файл</translation>
    </message>
    <message>
        <source>Path of the ODV spreadsheet (*.txt) to write</source>
        <translation>Путь к записываемой таблице ODV (*.txt)</translation>
    </message>
    <message>
        <source>Choose source file</source>
        <translation>Выбрать исходный файл</translation>
    </message>
    <message>
        <source>Choose target file</source>
        <translation>Выбрать выходной файл</translation>
    </message>
    <message>
        <source>&amp;Recent sources</source>
        <translation>&amp;Недавние исходные файлы</translation>
    </message>
    <message>
        <source>chosen in the source dialog; its first file type reads the layout from the file again</source>
        <translation>выбран в диалоге исходного файла; его первый тип файлов снова читает формат из файла</translation>
    </message>
    <message>
        <source>read from the source file&apos;s first line</source>
        <translation>прочитан из первой строки исходного файла</translation>
    </message>
    <message>
        <source>Source file, layout %1 (%2)</source>
        <translation>Исходный файл, формат %1 (%2)</translation>
    </message>
    <message>
        <source>Convert as layout %1 (%2) into %3</source>
        <translation>Преобразовать как формат %1 (%2) в %3</translation>
    </message>
    <message>
        <source>Choose the folder for the target files</source>
        <translation>Выберите папку для выходных файлов</translation>
    </message>
</context>
<context>
    <name>sondrix::TProfilePlot</name>
    <message>
        <source>Profiles</source>
        <translation>Профили</translation>
    </message>
    <message>
        <source>Choose stations in the table or on the map</source>
        <translation>Выберите станции в таблице или на карте</translation>
    </message>
    <message>
        <source>No values of this parameter</source>
        <translation>Значений этого параметра нет</translation>
    </message>
</context>
<context>
    <name>sondrix::TStationTableModel</name>
    <message>
        <source>Cruise</source>
        <translation>Рейс</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Станция</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Дата</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Bot. depth</source>
        <translation>Глубина дна</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Горизонты</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Строка</translation>
    </message>
</context>
</TS>
