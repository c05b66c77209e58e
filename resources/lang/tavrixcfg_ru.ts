<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Application</name>
    <message>
        <source>TAVRIX Config</source>
        <translation>Настройка TAVRIX</translation>
    </message>
    <message>
        <source>Select device</source>
        <translation>Выберите устройство</translation>
    </message>
    <message>
        <source>No connected devices</source>
        <translation>Нет подключённых устройств</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Не удалось подключиться</translation>
    </message>
    <message>
        <source>You are not allowed to use %1. Install the udev rule %2 that comes with the program, then unplug the reader and plug it in again.</source>
        <translation>Нет прав на доступ к %1. Установите правило udev %2, поставляемое с программой, затем отключите считыватель и подключите его снова.</translation>
    </message>
    <message>
        <source>You are not allowed to use %1. Install the udev rule %2 that comes with the program, then unplug the reader and plug it in again; or ask for your user to be added to the group &quot;%3&quot; that owns the port, then log in again.</source>
        <translation>Нет прав на доступ к %1. Установите правило udev %2, поставляемое с программой, затем отключите считыватель и подключите его снова; или попросите добавить вашего пользователя в группу «%3», которой принадлежит порт, и войдите в систему заново.</translation>
    </message>
</context>
<context>
    <name>EngineEvent</name>
    <message>
        <source>TAVRIX Config</source>
        <translation>Настройка TAVRIX</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Формат вывода</translation>
    </message>
    <message>
        <source>Mifare Classic Key</source>
        <translation>Ключ Mifare Classic</translation>
    </message>
    <message>
        <source>Mifare Ultralight / NTAG Key</source>
        <translation>Ключ Mifare Ultralight / NTAG</translation>
    </message>
    <message>
        <source>Mifare Plus Key</source>
        <translation>Ключ Mifare Plus</translation>
    </message>
    <message>
        <source>Config read</source>
        <translation>Конфигурация прочитана</translation>
    </message>
    <message>
        <source>Configuration has been written</source>
        <translation>Конфигурация записана</translation>
    </message>
    <message>
        <source>Config write error %1</source>
        <translation>Ошибка записи конфигурации %1</translation>
    </message>
    <message>
        <source>Scanned: %1</source>
        <translation>Считано: %1</translation>
    </message>
    <message>
        <source>The data reported by the device is invalid</source>
        <translation>Устройство передало недопустимые данные</translation>
    </message>
    <message>
        <source>The key must consist of %1 hexadecimal digits.</source>
        <translation>Ключ должен состоять из шестнадцатеричных цифр (количество: %1).</translation>
    </message>
    <message>
        <source>The format line is too long. Maximum allowed length is %1 characters.</source>
        <translation>Строка формата слишком длинная. Наибольшая допустимая длина (символов): %1.</translation>
    </message>
    <message>
        <source>The format line contains characters that the device cannot store: %1</source>
        <translation>Строка формата содержит символы, которые устройство не может сохранить: %1</translation>
    </message>
    <message>
        <source>The format line contains control characters that the device cannot store: %1</source>
        <translation>Строка формата содержит управляющие символы, которые устройство не может сохранить: %1</translation>
    </message>
    <message>
        <source>The setting contains a line break and cannot be sent to the device.</source>
        <translation>Параметр содержит перевод строки и не может быть передан устройству.</translation>
    </message>
    <message>
        <source>Device communication error</source>
        <translation>Ошибка связи с устройством</translation>
    </message>
    <message>
        <source>The device is not responding</source>
        <translation>Устройство не отвечает</translation>
    </message>
    <message>
        <source>The device has been disconnected</source>
        <translation>Устройство отключено</translation>
    </message>
</context>
<context>
    <name>JobReason</name>
    <message>
        <source>--skip-unsupported applies the other fields.</source>
        <translation>--skip-unsupported применяет остальные поля.</translation>
    </message>
    <message>
        <source>“Leave out settings a reader does not have” writes the others.</source>
        <translation>«Пропускать параметры, которых нет у считывателя» записывает остальные.</translation>
    </message>
    <message>
        <source>There is no folder for backups: XDG_STATE_HOME is not set to a full path, and HOME is not set to a folder.</source>
        <translation>Нет папки для резервных копий: XDG_STATE_HOME не задана как полный путь, а HOME не указывает на папку.</translation>
    </message>
    <message>
        <source>The directory &quot;%1&quot; is not used for backups: %2.</source>
        <translation>Папка «%1» не используется для резервных копий: %2.</translation>
    </message>
    <message>
        <source>Cannot create the backup directory &quot;%1&quot;.</source>
        <translation>Не удалось создать папку резервных копий «%1».</translation>
    </message>
    <message>
        <source>Cannot save the backup &quot;%1&quot;: %2.</source>
        <translation>Не удалось сохранить резервную копию «%1»: %2.</translation>
    </message>
    <message>
        <source>Cannot protect the backup &quot;%1&quot;.</source>
        <translation>Не удалось закрыть доступ других пользователей к резервной копии «%1».</translation>
    </message>
    <message>
        <source>The reader cannot be opened.</source>
        <translation>Считыватель не удаётся открыть.</translation>
    </message>
    <message>
        <source>A reader without a serial number cannot be opened over HID.</source>
        <translation>Считыватель без серийного номера нельзя открыть через HID.</translation>
    </message>
    <message>
        <source>No HID reader with the serial number %1 answered.</source>
        <translation>Ни один считыватель HID с серийным номером %1 не ответил.</translation>
    </message>
    <message>
        <source>There is no port %1.</source>
        <translation>Порта %1 нет.</translation>
    </message>
    <message>
        <source>%1 is not a serial port.</source>
        <translation>%1 — не последовательный порт.</translation>
    </message>
    <message>
        <source>The port is in use by another program (lock file %1).</source>
        <translation>Порт занят другой программой (файл блокировки %1).</translation>
    </message>
    <message>
        <source>The port is in use by another program (process %1; lock file %2).</source>
        <translation>Порт занят другой программой (процесс %1; файл блокировки %2).</translation>
    </message>
    <message>
        <source>The port is in use by another program, %1 (process %2; lock file %3).</source>
        <translation>Порт занят другой программой, %1 (процесс %2; файл блокировки %3).</translation>
    </message>
    <message>
        <source>The port&apos;s lock file %1 is a link or not a regular file, so it is not read.</source>
        <translation>Файл блокировки порта %1 — ссылка или не обычный файл, поэтому он не читается.</translation>
    </message>
    <message>
        <source>The port is in use by another program: %1.</source>
        <translation>Порт занят другой программой: %1.</translation>
    </message>
    <message>
        <source>%1 is not a serial port: %2.</source>
        <translation>%1 — не последовательный порт: %2.</translation>
    </message>
    <message>
        <source>The settings could not be read.</source>
        <translation>Настройки не удалось прочитать.</translation>
    </message>
    <message>
        <source>The settings could not be sent.</source>
        <translation>Настройки не удалось передать.</translation>
    </message>
    <message>
        <source>The settings could not be read back.</source>
        <translation>Настройки не удалось прочитать обратно.</translation>
    </message>
    <message>
        <source>The upgrade command could not be sent.</source>
        <translation>Команду обновления прошивки не удалось передать.</translation>
    </message>
    <message>
        <source>The write stopped before the settings were saved.</source>
        <translation>Запись прервалась до сохранения настроек.</translation>
    </message>
    <message>
        <source>The reader stopped the sequence.</source>
        <translation>Считыватель прервал операцию.</translation>
    </message>
    <message>
        <source>Config write error %1.</source>
        <translation>Ошибка записи конфигурации %1.</translation>
    </message>
    <message>
        <source>The reader did not save the settings.</source>
        <translation>Считыватель не сохранил настройки.</translation>
    </message>
    <message>
        <source>The reader gave no result within %1 second.</source>
        <translation>Считыватель не дал результата за %1 с.</translation>
    </message>
    <message>
        <source>The reader gave no result within %1 seconds.</source>
        <translation>Считыватель не дал результата за %1 с.</translation>
    </message>
    <message>
        <source>written, not verified</source>
        <translation>записано, не проверено</translation>
    </message>
    <message>
        <source>The reader reports no valid value for %1.</source>
        <translation>Считыватель не сообщает допустимого значения для %1.</translation>
    </message>
    <message>
        <source>The reader does not report %1.</source>
        <translation>Считыватель не сообщает %1.</translation>
    </message>
    <message>
        <source>The reader does not have %1; nothing was written.</source>
        <translation>У считывателя нет %1; ничего не записано.</translation>
    </message>
    <message>
        <source>The reader refused %1.</source>
        <translation>Считыватель отклонил %1.</translation>
    </message>
    <message>
        <source>The reader takes %1 only when the Mifare Classic key is used as key %2; nothing was written.</source>
        <translation>Считыватель принимает %1, только когда ключ Mifare Classic используется как ключ %2; ничего не записано.</translation>
    </message>
    <message>
        <source>unknown firmware version; not written</source>
        <translation>неизвестная версия прошивки; не записано</translation>
    </message>
    <message>
        <source>unknown firmware version %1; not written</source>
        <translation>неизвестная версия прошивки %1; не записано</translation>
    </message>
    <message>
        <source>The format line has %1 characters; this reader takes at most %2.</source>
        <translation>В строке формата символов: %1; этот считыватель принимает не более %2.</translation>
    </message>
    <message>
        <source>The backup cannot hold the reader&apos;s %1; nothing was written.</source>
        <translation>Резервная копия не может сохранить %1 считывателя; ничего не записано.</translation>
    </message>
    <message>
        <source>--no-backup writes without a backup.</source>
        <translation>--no-backup записывает без резервной копии.</translation>
    </message>
    <message>
        <source>Nothing was written.</source>
        <translation>Ничего не записано.</translation>
    </message>
    <message>
        <source>Nothing was written; --no-backup writes without a backup.</source>
        <translation>Ничего не записано; --no-backup записывает без резервной копии.</translation>
    </message>
    <message>
        <source>%1 was sent, but the reader reports another key</source>
        <translation>%1: ключ отправлен, но считыватель сообщает другой</translation>
    </message>
    <message>
        <source>%1 was sent as %2, but the reader reports %3</source>
        <translation>%1: отправлено %2, но считыватель сообщает %3</translation>
    </message>
    <message>
        <source>Verification failed: %1.</source>
        <translation>Проверка не пройдена: %1.</translation>
    </message>
    <message>
        <source>interrupted; nothing was written</source>
        <translation>прервано; ничего не записано</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>прервано</translation>
    </message>
    <message>
        <source>written, not verified: %1</source>
        <translation>записано, не проверено: %1</translation>
    </message>
    <message>
        <source>— may be partly written</source>
        <translation>— возможно, записано частично</translation>
    </message>
    <message>
        <source>; restore with: </source>
        <translation>; восстановить: </translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>&quot;%1&quot; or &quot;%2&quot;</source>
        <translation>«%1» или «%2»</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; must be %2.</source>
        <translation>Поле «%1» должно содержать %2.</translation>
    </message>
    <message>
        <source>true or false</source>
        <translation>true или false</translation>
    </message>
    <message>
        <source>an integer from %1 to %2</source>
        <translation>целое число от %1 до %2</translation>
    </message>
    <message>
        <source>exactly %1 hexadecimal digits</source>
        <translation>строку ровно из %1 шестнадцатеричных цифр</translation>
    </message>
    <message>
        <source>one line of at most %1 Latin-1 characters, without control characters</source>
        <translation>одну строку не длиннее %1 символов Latin-1, без управляющих символов</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>текст</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; is unknown; the known fields there are: %2.</source>
        <translation>Неизвестное поле «%1»; здесь допустимы поля: %2.</translation>
    </message>
    <message>
        <source>The fields &quot;%1&quot; and &quot;%2&quot; contradict each other; a reader has only one of them.</source>
        <translation>Поля «%1» и «%2» противоречат друг другу; у считывателя есть только одно из них.</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; is given more than once.</source>
        <translation>Поле «%1» указано более одного раза.</translation>
    </message>
    <message>
        <source>The file is not valid JSON: %1 at byte %2.</source>
        <translation>Файл не является корректным JSON: %1 в байте %2.</translation>
    </message>
    <message>
        <source>The file holds no settings: its JSON is not an object.</source>
        <translation>В файле нет настроек: его JSON не является объектом.</translation>
    </message>
    <message>
        <source>The file is not a reader settings file: its &quot;format&quot; is not &quot;%1&quot;.</source>
        <translation>Файл не является файлом настроек считывателя: его поле «format» не равно «%1».</translation>
    </message>
    <message>
        <source>a positive integer</source>
        <translation>целое положительное число</translation>
    </message>
    <message>
        <source>The file was written by a newer version of the program (format version %1); this version reads format version %2.</source>
        <translation>Файл записан более новой версией программы (версия формата %1); эта версия читает только версию формата %2.</translation>
    </message>
    <message>
        <source>an object</source>
        <translation>объект</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; is missing.</source>
        <translation>Поле «%1» отсутствует.</translation>
    </message>
    <message>
        <source>The format line has %1 characters; this reader takes at most %2.</source>
        <translation>В строке формата символов: %1; этот считыватель принимает не более %2.</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: %2</source>
        <translation>Не удалось открыть «%1»: %2</translation>
    </message>
    <message>
        <source>Cannot read &quot;%1&quot;: %2</source>
        <translation>Не удалось прочитать «%1»: %2</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is too large for a settings file (more than %2 bytes).</source>
        <translation>Файл «%1» слишком велик для файла настроек (больше %2 байт).</translation>
    </message>
    <message>
        <source>The directory &quot;%1&quot; is not used for backups: %2.</source>
        <translation>Папка «%1» не используется для резервных копий: %2.</translation>
    </message>
    <message>
        <source>Cannot create the directory &quot;%1&quot;.</source>
        <translation>Не удалось создать папку «%1».</translation>
    </message>
    <message>
        <source>There is no folder for backups and reports: XDG_STATE_HOME is not set to a full path, and HOME is not set to a folder.</source>
        <translation>Нет папки для резервных копий и отчётов: XDG_STATE_HOME не задана как полный путь, а HOME не указывает на папку.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: %2.</source>
        <translation>Не удалось сохранить «%1»: %2.</translation>
    </message>
    <message>
        <source>it is a symbolic link in a folder that other users can write, and such a link is never followed</source>
        <translation>это символическая ссылка в папке, куда могут писать другие пользователи, а по таким ссылкам программа не переходит</translation>
    </message>
    <message>
        <source>&quot;%1&quot; on the way to it is a symbolic link in a folder that other users can write, and such a link is never followed</source>
        <translation>«%1» на пути к нему — символическая ссылка в папке, куда могут писать другие пользователи, а по таким ссылкам программа не переходит</translation>
    </message>
    <message>
        <source>it names a folder</source>
        <translation>это имя папки</translation>
    </message>
    <message>
        <source>the folder &quot;%1&quot; does not exist</source>
        <translation>папки «%1» не существует</translation>
    </message>
    <message>
        <source>&quot;%1&quot; leads to a folder</source>
        <translation>«%1» ведёт к папке</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a folder</source>
        <translation>«%1» — не папка</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>это папка</translation>
    </message>
    <message>
        <source>it is a FIFO, socket or device in a folder that other users can write, and such a file is never opened</source>
        <translation>это FIFO, сокет или устройство в папке, куда могут писать другие пользователи, а такие файлы программа не открывает</translation>
    </message>
    <message>
        <source>it belongs to another user and lies in a folder that other users can write</source>
        <translation>он принадлежит другому пользователю и лежит в папке, куда могут писать другие пользователи</translation>
    </message>
    <message>
        <source>card keys are written to a regular file or to standard output only</source>
        <translation>ключи карт записываются только в обычный файл или в стандартный вывод</translation>
    </message>
    <message>
        <source>it was replaced while it was being opened</source>
        <translation>его подменили, пока он открывался</translation>
    </message>
    <message>
        <source>it is not a full path</source>
        <translation>это не полный путь</translation>
    </message>
    <message>
        <source>it does not exist, and the folder it would be made in belongs to another user or others may write it</source>
        <translation>её нет, а папка, в которой её пришлось бы создать, принадлежит другому пользователю или доступна другим для записи</translation>
    </message>
    <message>
        <source>it belongs to another user</source>
        <translation>она принадлежит другому пользователю</translation>
    </message>
</context>
<context>
    <name>StationWindow</name>
    <message>
        <source>Save Report As</source>
        <translation>Сохранить отчёт как</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>Файлы CSV (*.csv)</translation>
    </message>
    <message>
        <source>TAVRIX Config</source>
        <translation>Настройка TAVRIX</translation>
    </message>
    <message>
        <source>Settings for Every Reader</source>
        <translation>Настройки для каждого считывателя</translation>
    </message>
    <message>
        <source>TAVRIX settings (*.json)</source>
        <translation>Настройки TAVRIX (*.json)</translation>
    </message>
    <message>
        <source>Report saved to %1</source>
        <translation>Отчёт сохранён в %1</translation>
    </message>
    <message>
        <source>TAVRIX Config — Provisioning Station</source>
        <translation>Настройка TAVRIX — станция настройки считывателей</translation>
    </message>
    <message>
        <source>Settings f&amp;ile:</source>
        <translation>Ф&amp;айл настроек:</translation>
    </message>
    <message>
        <source>Settings file</source>
        <translation>Файл настроек</translation>
    </message>
    <message>
        <source>&amp;Choose…</source>
        <translation>&amp;Выбрать…</translation>
    </message>
    <message>
        <source>Choose the settings file</source>
        <translation>Выбрать файл настроек</translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation>&amp;Пауза</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Запустить</translation>
    </message>
    <message>
        <source>Pause: start no new reader</source>
        <translation>Пауза: новые считыватели не начинать</translation>
    </message>
    <message>
        <source>Start: configure every reader plugged in</source>
        <translation>Запуск: настраивать каждый подключённый считыватель</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Серийный №</translation>
    </message>
    <message>
        <source>Transport</source>
        <translation>Связь</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Прошивка</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>Settings Changed</source>
        <translation>Изменено</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Причина</translation>
    </message>
    <message>
        <source>Scans</source>
        <translation>Карты</translation>
    </message>
    <message>
        <source>Readers handled</source>
        <translation>Обработанные считыватели</translation>
    </message>
    <message>
        <source>&amp;Leave out settings a reader does not have</source>
        <translation>Пропускать параметры, которых &amp;нет у считывателя</translation>
    </message>
    <message>
        <source>Leave out settings a reader does not have, instead of failing the reader</source>
        <translation>Пропускать параметры, которых нет у считывателя, вместо ошибки</translation>
    </message>
    <message>
        <source>Settings file summary</source>
        <translation>Содержимое файла настроек</translation>
    </message>
    <message>
        <source>Report: %1</source>
        <translation>Отчёт: %1</translation>
    </message>
    <message>
        <source>Report file</source>
        <translation>Файл отчёта</translation>
    </message>
    <message>
        <source>Readers counted</source>
        <translation>Счёт считывателей</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Open Settings File…</source>
        <translation>&amp;Открыть файл настроек…</translation>
    </message>
    <message>
        <source>Save Report &amp;As…</source>
        <translation>Сохранить отчёт &amp;как…</translation>
    </message>
    <message>
        <source>Save the table of readers as CSV</source>
        <translation>Сохранить таблицу считывателей в CSV</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>Choose the settings file that every reader gets.</source>
        <translation>Выберите файл настроек, который получит каждый считыватель.</translation>
    </message>
    <message>
        <source>Every reader gets: %1.</source>
        <translation>Каждый считыватель получит: %1.</translation>
    </message>
    <message>
        <source>no setting</source>
        <translation>ни одного параметра</translation>
    </message>
    <message>
        <source>No card keys.</source>
        <translation>Ключей карт нет.</translation>
    </message>
    <message>
        <source>Card keys: %1 (their values are not shown).</source>
        <translation>Ключи карт: %1 (значения не показываются).</translation>
    </message>
    <message>
        <source>Saved from reader %1.</source>
        <translation>Сохранено со считывателя %1.</translation>
    </message>
    <message>
        <source>running</source>
        <translation>выполняется</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>готово</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>без изменений</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>прервано</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>ошибка</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry reader %1</source>
        <translation>Повторить для считывателя %1</translation>
    </message>
    <message>
        <source>The report cannot be written: %1</source>
        <translation>Отчёт не удаётся записать: %1</translation>
    </message>
    <message>
        <source>Closing once the readers being written have finished…</source>
        <translation>Окно закроется, когда считыватели, в которые идёт запись, закончат…</translation>
    </message>
    <message>
        <source>Other Settings</source>
        <translation>Другие настройки</translation>
    </message>
    <message>
        <source>Readers were done with %1. Take %2 for the readers from now on? The readers done keep their rows and report lines.</source>
        <translation>Считыватели уже настроены по %1. Взять %2 для следующих считывателей? Настроенные считыватели сохранят свои строки в таблице и в отчёте.</translation>
    </message>
    <message>
        <source>Readers per &amp;box:</source>
        <translation>Считывателей в &amp;коробке:</translation>
    </message>
    <message>
        <source>no box</source>
        <translation>без коробки</translation>
    </message>
    <message>
        <source>Readers per box: the station pauses after that many</source>
        <translation>Считывателей в коробке: после стольких станция встаёт на паузу</translation>
    </message>
    <message>
        <source>So&amp;und</source>
        <translation>Зв&amp;ук</translation>
    </message>
    <message>
        <source>A sound for each reader&apos;s result</source>
        <translation>Звук для результата каждого считывателя</translation>
    </message>
    <message>
        <source>Failed o&amp;nly</source>
        <translation>&amp;Только с ошибками</translation>
    </message>
    <message>
        <source>Retry &amp;All Failed</source>
        <translation>Повторить все с &amp;ошибками</translation>
    </message>
    <message>
        <source>Handle every failed reader still attached again</source>
        <translation>Заново обработать каждый подключённый считыватель с ошибкой</translation>
    </message>
    <message>
        <source>&amp;Retry</source>
        <translation>&amp;Повторить</translation>
    </message>
    <message>
        <source>Last reader</source>
        <translation>Последний считыватель</translation>
    </message>
    <message>
        <source>&amp;Readers</source>
        <translation>&amp;Считыватели</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>ГОТОВО</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>ОШИБКА</translation>
    </message>
    <message>
        <source>UNCHANGED</source>
        <translation>БЕЗ ИЗМЕНЕНИЙ</translation>
    </message>
    <message>
        <source>INTERRUPTED</source>
        <translation>ПРЕРВАНО</translation>
    </message>
    <message>
        <source>READY</source>
        <translation>ОЖИДАНИЕ</translation>
    </message>
    <message>
        <source>PAUSED</source>
        <translation>ПАУЗА</translation>
    </message>
    <message>
        <source>Waiting for readers</source>
        <translation>Ожидание считывателей</translation>
    </message>
    <message>
        <source>Press Start (F9)</source>
        <translation>Нажмите «Запустить» (F9)</translation>
    </message>
    <message>
        <source>The box is done: Start (F9) begins the next one.</source>
        <translation>Коробка готова: «Запустить» (F9) начинает следующую.</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>ожидает</translation>
    </message>
    <message>
        <source>unplugged</source>
        <translation>отключён</translation>
    </message>
    <message>
        <source>It already had these settings.</source>
        <translation>Настройки уже были такими.</translation>
    </message>
    <message>
        <source>ok, %1 left out</source>
        <translation>готово, пропущено %1</translation>
    </message>
    <message>
        <source>Left out: %1</source>
        <translation>Пропущено: %1</translation>
    </message>
    <message>
        <source>Changed: %1</source>
        <translation>Изменено: %1</translation>
    </message>
    <message>
        <source>The folder %1 cannot be made or used: %2.</source>
        <translation>Папку %1 не удаётся создать или использовать: %2.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Папки %1 нет.</translation>
    </message>
    <message>
        <source>No file manager could open %1</source>
        <translation>Не удалось открыть %1 в файловом менеджере</translation>
    </message>
    <message>
        <source>DIFFERS</source>
        <translation>ОТЛИЧАЕТСЯ</translation>
    </message>
    <message>
        <source>&amp;Operator:</source>
        <translation>Оп&amp;ератор:</translation>
    </message>
    <message>
        <source>Operator, named in every report line</source>
        <translation>Оператор, указывается в каждой строке отчёта</translation>
    </message>
    <message>
        <source>Lo&amp;t:</source>
        <translation>Парти&amp;я:</translation>
    </message>
    <message>
        <source>Lot, named in every report line</source>
        <translation>Партия, указывается в каждой строке отчёта</translation>
    </message>
    <message>
        <source>Chec&amp;k only</source>
        <translation>То&amp;лько проверка</translation>
    </message>
    <message>
        <source>Check only: compare each reader with the file, write nothing</source>
        <translation>Только проверка: сравнить каждый считыватель с файлом, ничего не записывая</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Сп&amp;равка</translation>
    </message>
    <message>
        <source>Open &amp;Reports Folder</source>
        <translation>Открыть папку &amp;отчётов</translation>
    </message>
    <message>
        <source>Show the folder of the station&apos;s reports</source>
        <translation>Показать папку отчётов станции</translation>
    </message>
    <message>
        <source>Open &amp;Backups Folder</source>
        <translation>Открыть папку &amp;резервных копий</translation>
    </message>
    <message>
        <source>Show the folder of the readers&apos; backups</source>
        <translation>Показать папку резервных копий считывателей</translation>
    </message>
    <message>
        <source>Differs in: %1</source>
        <translation>Отличается: %1</translation>
    </message>
    <message>
        <source>differs</source>
        <translation>отличается</translation>
    </message>
    <message>
        <source>%1 left out</source>
        <translation>с пропусками %1</translation>
    </message>
    <message>
        <source>checked %1, nothing written</source>
        <translation>проверено %1, ничего не записано</translation>
    </message>
    <message>
        <source>unchanged %1</source>
        <translation>без изменений %1</translation>
    </message>
    <message>
        <source>differs %1</source>
        <translation>с отличиями %1</translation>
    </message>
    <message>
        <source>failed %1</source>
        <translation>ошибок %1</translation>
    </message>
    <message>
        <source>done %1</source>
        <translation>готово %1</translation>
    </message>
    <message>
        <source>Start: compare every reader plugged in with the file, write nothing</source>
        <translation>Запуск: сравнивать каждый подключённый считыватель с файлом, ничего не записывая</translation>
    </message>
    <message>
        <source>Show only the readers that failed, and those that differ from the file when checked only</source>
        <translation>Показывать только считыватели с ошибками, а в режиме «Только проверка» — и отличающиеся от файла</translation>
    </message>
    <message>
        <source>Every reader is read and compared with: %1; nothing is written.</source>
        <translation>Каждый считыватель читается и сравнивается с файлом: %1; ничего не записывается.</translation>
    </message>
</context>
<context>
    <name>TAVRIXConfig</name>
    <message>
        <source>TAVRIX Config</source>
        <translation>Настройка TAVRIX</translation>
    </message>
    <message>
        <source>Close the application</source>
        <translation>Закрыть приложение</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>О Qt</translation>
    </message>
    <message>
        <source>Read the configuration from the device.
All the current changes will be lost!</source>
        <translation>Прочитать конфигурацию из устройства.
Все текущие изменения будут потеряны!</translation>
    </message>
    <message>
        <source>Write the configuration to the device</source>
        <translation>Записать конфигурацию в устройство</translation>
    </message>
    <message>
        <source>Put the device into the firmware upgrade mode</source>
        <translation>Перевести устройство в режим обновления прошивки</translation>
    </message>
    <message>
        <source>Device: not connected</source>
        <translation>Устройство: не подключено</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>LED</source>
        <translation>Светодиод</translation>
    </message>
    <message>
        <source>Buzzer</source>
        <translation>Зуммер</translation>
    </message>
    <message>
        <source>125kHz</source>
        <translation>125 кГц</translation>
    </message>
    <message>
        <source>13.56MHz</source>
        <translation>13,56 МГц</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматический</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Ручной</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>HID</source>
        <translation>HID</translation>
    </message>
    <message>
        <source>CDC</source>
        <translation>CDC</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Аутентификация</translation>
    </message>
    <message>
        <source>Mifare Classic Key</source>
        <translation>Ключ Mifare Classic</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>Mifare Ultralight / NTAG Key</source>
        <translation>Ключ Mifare Ultralight / NTAG</translation>
    </message>
    <message>
        <source>Mifare Plus Key</source>
        <translation>Ключ Mifare Plus</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Формат вывода</translation>
    </message>
    <message>
        <source>Capitalize</source>
        <translation>Заглавные буквы</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>Block:</source>
        <translation>Блок:</translation>
    </message>
    <message>
        <source>SAK</source>
        <translation>SAK</translation>
    </message>
    <message>
        <source>Append &apos;Return&apos;</source>
        <translation>Добавлять «Enter»</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Инструменты</translation>
    </message>
    <message>
        <source>TAVRIX Configurator v%1</source>
        <translation>Конфигуратор TAVRIX v%1</translation>
    </message>
    <message>
        <source>Connected to: TAVRIX version </source>
        <translation>Подключено: TAVRIX версии </translation>
    </message>
    <message>
        <source>Connected to TAVRIX v%1</source>
        <translation>Подключено к TAVRIX v%1</translation>
    </message>
    <message>
        <source>No active connection</source>
        <translation>Нет активного подключения</translation>
    </message>
    <message>
        <source>The format line is too long. Maximum allowed length is %1 characters.</source>
        <translation>Строка формата слишком длинная. Наибольшая допустимая длина (символов): %1.</translation>
    </message>
    <message>
        <source>Keyboard Enabled</source>
        <translation>Клавиатура включена</translation>
    </message>
    <message>
        <source>Keyboard Blocked</source>
        <translation>Клавиатура заблокирована</translation>
    </message>
    <message>
        <source>Quentara RFID Configuration Utility v%1</source>
        <translation>Утилита настройки считывателей RFID Quentara v%1</translation>
    </message>
    <message>
        <source>Developed by: Quentara LLC</source>
        <translation>Разработчик: Quentara LLC</translation>
    </message>
    <message>
        <source>Uses:</source>
        <translation>Используются:</translation>
    </message>
    <message>
        <source>Please restart the application to apply the selected language</source>
        <translation>Перезапустите приложение, чтобы применить выбранный язык</translation>
    </message>
    <message>
        <source>The setting contains a line break and cannot be sent to the device.</source>
        <translation>Параметр содержит перевод строки и не может быть передан устройству.</translation>
    </message>
    <message>
        <source>The key must consist of %1 hexadecimal digits.</source>
        <translation>Ключ должен состоять из шестнадцатеричных цифр (количество: %1).</translation>
    </message>
    <message>
        <source>The format line contains characters that the device cannot store: %1</source>
        <translation>Строка формата содержит символы, которые устройство не может сохранить: %1</translation>
    </message>
    <message>
        <source>The format line contains control characters that the device cannot store: %1</source>
        <translation>Строка формата содержит управляющие символы, которые устройство не может сохранить: %1</translation>
    </message>
    <message>
        <source>Save the settings in the form to a file</source>
        <translation>Сохранить настройки из формы в файл</translation>
    </message>
    <message>
        <source>Fill the form from a settings file</source>
        <translation>Заполнить форму из файла настроек</translation>
    </message>
    <message>
        <source>Export Settings</source>
        <translation>Экспорт настроек</translation>
    </message>
    <message>
        <source>TAVRIX settings (*.json)</source>
        <translation>Настройки TAVRIX (*.json)</translation>
    </message>
    <message>
        <source>Include the card keys in the file? Anyone who can read the file can use them.</source>
        <translation>Включить ключи карт в файл? Любой, кто может прочитать файл, сможет ими воспользоваться.</translation>
    </message>
    <message>
        <source>Import Settings</source>
        <translation>Импорт настроек</translation>
    </message>
    <message>
        <source>Settings exported to %1</source>
        <translation>Настройки экспортированы в %1</translation>
    </message>
    <message>
        <source>The file holds card keys and other users of this computer can read it. Make it readable by you alone (chmod 600 %1).</source>
        <translation>Файл содержит ключи карт и доступен для чтения другим пользователям этого компьютера. Сделайте его доступным только себе (chmod 600 %1).</translation>
    </message>
    <message>
        <source>Imported %1 settings from %2, skipped %3</source>
        <translation>Импортировано настроек: %1 из %2, пропущено: %3</translation>
    </message>
    <message>
        <source>The changed settings have not been written to the reader. Quit anyway?</source>
        <translation>Изменённые настройки не записаны в считыватель. Всё равно выйти?</translation>
    </message>
    <message>
        <source>Hexadecimal digits only: 0-9 and A-F</source>
        <translation>Только шестнадцатеричные цифры: 0-9 и A-F</translation>
    </message>
    <message>
        <source>Put the reader into firmware-upgrade mode? The program will close.</source>
        <translation>Перевести считыватель в режим обновления прошивки? Программа будет закрыта.</translation>
    </message>
    <message>
        <source>This setting can be changed over the serial (CDC) connection only</source>
        <translation>Этот параметр можно изменить только через последовательное (CDC) подключение</translation>
    </message>
    <message>
        <source>This setting can be changed over the USB HID connection only</source>
        <translation>Этот параметр можно изменить только через подключение USB HID</translation>
    </message>
    <message>
        <source>The reader receives this key only when the Mifare Classic key is used as key %1</source>
        <translation>Считыватель принимает этот ключ, только когда ключ Mifare Classic используется как ключ %1</translation>
    </message>
    <message>
        <source>This reader does not have this setting</source>
        <translation>У этого считывателя нет такого параметра</translation>
    </message>
    <message>
        <source>Reading settings…</source>
        <translation>Чтение настроек…</translation>
    </message>
    <message>
        <source>Writing settings…</source>
        <translation>Запись настроек…</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Инструменты</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Язык</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>&amp;Export Settings…</source>
        <translation>&amp;Экспорт настроек…</translation>
    </message>
    <message>
        <source>&amp;Import Settings…</source>
        <translation>&amp;Импорт настроек…</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;О программе</translation>
    </message>
    <message>
        <source>About &amp;Qt</source>
        <translation>О &amp;Qt</translation>
    </message>
    <message>
        <source>&amp;Read</source>
        <translation>&amp;Прочитать</translation>
    </message>
    <message>
        <source>&amp;Write</source>
        <translation>&amp;Записать</translation>
    </message>
    <message>
        <source>&amp;Upgrade</source>
        <translation>&amp;Обновить ПО</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>&amp;Английский</translation>
    </message>
    <message>
        <source>&amp;Russian</source>
        <translation>&amp;Русский</translation>
    </message>
    <message>
        <source>In&amp;dicators:</source>
        <translation>Ин&amp;дикация:</translation>
    </message>
    <message>
        <source>RFID Fre&amp;quencies:</source>
        <translation>&amp;Частоты RFID:</translation>
    </message>
    <message>
        <source>&amp;Gain:</source>
        <translation>&amp;Усиление:</translation>
    </message>
    <message>
        <source>Scanning &amp;Mode:</source>
        <translation>&amp;Режим сканирования:</translation>
    </message>
    <message>
        <source>Scan &amp;Interval:</source>
        <translation>И&amp;нтервал сканирования:</translation>
    </message>
    <message>
        <source>Inte&amp;rface:</source>
        <translation>Ин&amp;терфейс:</translation>
    </message>
    <message>
        <source>&amp;Output:</source>
        <translation>&amp;Вывод:</translation>
    </message>
    <message>
        <source>F&amp;ormat:</source>
        <translation>Фор&amp;мат:</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Выйти</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Усиление</translation>
    </message>
    <message>
        <source>Scanning Mode</source>
        <translation>Режим сканирования</translation>
    </message>
    <message>
        <source>Scan Interval</source>
        <translation>Интервал сканирования</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Интерфейс</translation>
    </message>
    <message>
        <source>Use the Classic key as key A</source>
        <translation>Использовать ключ Classic как ключ A</translation>
    </message>
    <message>
        <source>Use the Classic key as key B</source>
        <translation>Использовать ключ Classic как ключ B</translation>
    </message>
    <message>
        <source>Output the UID</source>
        <translation>Выводить UID</translation>
    </message>
    <message>
        <source>Output a data block</source>
        <translation>Выводить блок данных</translation>
    </message>
    <message>
        <source>Block</source>
        <translation>Блок</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Формат</translation>
    </message>
    <message>
        <source>Connected reader</source>
        <translation>Подключённый считыватель</translation>
    </message>
    <message>
        <source>%1 (A or B)</source>
        <translation>%1 (A или B)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>These settings of the file were not put into the form, since a Write to this reader over this connection would not send them:</source>
        <translation>Эти настройки из файла не занесены в форму, так как запись в этот считыватель через это подключение их не передала бы:</translation>
    </message>
    <message>
        <source>Nothing was exported: “%1” cannot be written to a reader.</source>
        <translation>Ничего не экспортировано: «%1» нельзя записать в считыватель.</translation>
    </message>
    <message>
        <source>Too many digits: this key has %1 hexadecimal digits, the text pasted has %2</source>
        <translation>Слишком много цифр: в этом ключе шестнадцатеричных цифр %1, во вставленном тексте %2</translation>
    </message>
    <message>
        <source>Not sent by a Write over this connection: %1</source>
        <translation>Не передаётся при записи через это подключение: %1</translation>
    </message>
    <message>
        <source>Settings exported</source>
        <translation>Настройки экспортированы</translation>
    </message>
    <message>
        <source>Imported %1 settings, skipped %2</source>
        <translation>Импортировано настроек: %1, пропущено: %2</translation>
    </message>
    <message>
        <source>Not sent by a Write: %1</source>
        <translation>Не передаётся при записи: %1</translation>
    </message>
    <message>
        <source>Backups to &amp;Keep…</source>
        <translation>Сколько &amp;копий хранить…</translation>
    </message>
    <message>
        <source>Choose how many backups of each reader are kept</source>
        <translation>Выбрать, сколько резервных копий каждого считывателя хранить</translation>
    </message>
    <message>
        <source>Backups to Keep</source>
        <translation>Хранение резервных копий</translation>
    </message>
    <message>
        <source>Backups kept of each reader, the newest (the backup of a Write never goes while the Write runs):</source>
        <translation>Сколько последних резервных копий каждого считывателя хранить (копия текущей записи не удаляется, пока запись идёт):</translation>
    </message>
    <message>
        <source>Open &amp;Backups Folder</source>
        <translation>Открыть папку &amp;резервных копий</translation>
    </message>
    <message>
        <source>Show the copies of the readers&apos; settings taken before each Write</source>
        <translation>Показать копии настроек считывателей, сохранённые перед каждой записью</translation>
    </message>
    <message>
        <source>The reader did not keep the settings. Read them (Tools → Read), then write again.</source>
        <translation>Считыватель не сохранил настройки. Прочитайте их (Инструменты → Прочитать), затем запишите снова.</translation>
    </message>
    <message>
        <source>The reader&apos;s data stopped the last sequence. Read the settings again (Tools → Read).</source>
        <translation>Данные считывателя прервали последнюю операцию. Прочитайте настройки снова (Инструменты → Прочитать).</translation>
    </message>
    <message>
        <source>The changed settings have not been written to the reader. Read anyway?</source>
        <translation>Изменённые настройки не записаны в считыватель. Всё равно прочитать?</translation>
    </message>
    <message>
        <source>Nothing was written: the reader&apos;s settings could not be backed up first.</source>
        <translation>Ничего не записано: не удалось сначала сохранить резервную копию настроек считывателя.</translation>
    </message>
    <message>
        <source>Verifying…</source>
        <translation>Проверка…</translation>
    </message>
    <message>
        <source>The settings could not be read back after the Write. Read them again (Tools → Read).</source>
        <translation>После записи настройки не удалось прочитать обратно. Прочитайте их снова (Инструменты → Прочитать).</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>ничего</translation>
    </message>
    <message>
        <source>on</source>
        <translation>вкл.</translation>
    </message>
    <message>
        <source>off</source>
        <translation>выкл.</translation>
    </message>
    <message>
        <source>%1: the reader reports another key than the one sent</source>
        <translation>%1: считыватель сообщает другой ключ, чем был отправлен</translation>
    </message>
    <message>
        <source>%1: sent %2, the reader reports %3</source>
        <translation>%1: отправлено %2, считыватель сообщает %3</translation>
    </message>
    <message>
        <source>The reader was written, but reading it back shows that it did not keep these settings:</source>
        <translation>Настройки записаны, но повторное чтение показывает, что считыватель не сохранил эти параметры:</translation>
    </message>
    <message>
        <source>The changed settings have not been written to the reader. Save them to a settings file to keep them.</source>
        <translation>Изменённые настройки не записаны в считыватель. Сохраните их в файл настроек, чтобы не потерять.</translation>
    </message>
    <message>
        <source>&amp;Save Settings…</source>
        <translation>&amp;Сохранить настройки…</translation>
    </message>
    <message>
        <source>No file manager could open %1</source>
        <translation>Не удалось открыть %1 в файловом менеджере</translation>
    </message>
    <message>
        <source>%1 — read, then write again</source>
        <translation>%1 — прочитайте и запишите снова</translation>
    </message>
    <message>
        <source>Not written</source>
        <translation>Не записано</translation>
    </message>
    <message>
        <source>Not written: read again first</source>
        <translation>Не записано: прочитайте снова</translation>
    </message>
    <message>
        <source>Written, not verified</source>
        <translation>Записано, не проверено</translation>
    </message>
    <message>
        <source>Not kept by the reader: %1</source>
        <translation>Считыватель не сохранил: %1</translation>
    </message>
    <message>
        <source>The backup cannot hold the reader&apos;s %1, which no settings file can store. Write anyway, backing up the rest?</source>
        <translation>Резервная копия не может сохранить параметр считывателя «%1»: его не может хранить ни один файл настроек. Всё равно записать, сохранив остальное?</translation>
    </message>
    <message>
        <source>&amp;Provision Readers…</source>
        <translation>&amp;Настройка считывателей…</translation>
    </message>
    <message>
        <source>Put one settings file on every reader plugged in</source>
        <translation>Записать один файл настроек в каждый подключённый считыватель</translation>
    </message>
    <message>
        <source>The changed settings have not been written to the reader. Close the reader anyway?</source>
        <translation>Изменённые настройки не записаны в считыватель. Всё равно закрыть считыватель?</translation>
    </message>
    <message>
        <source>&amp;Close Reader</source>
        <translation>&amp;Закрыть считыватель</translation>
    </message>
    <message>
        <source>Hide the key</source>
        <translation>Скрыть ключ</translation>
    </message>
    <message>
        <source>Show the key</source>
        <translation>Показать ключ</translation>
    </message>
    <message>
        <source>Settings exported to %1, with changes not written to the reader</source>
        <translation>Настройки экспортированы в %1, с изменениями, не записанными в считыватель</translation>
    </message>
    <message>
        <source>Settings exported, with changes not written to the reader</source>
        <translation>Настройки экспортированы, с изменениями, не записанными в считыватель</translation>
    </message>
    <message>
        <source>The reader this window is connected to: %1</source>
        <translation>Считыватель, к которому подключено это окно: %1</translation>
    </message>
    <message>
        <source>Not imported during a Read</source>
        <translation>Не импортировано: идёт чтение</translation>
    </message>
    <message>
        <source>Not exported during a Read</source>
        <translation>Не экспортировано: идёт чтение</translation>
    </message>
    <message>
        <source>Not imported during a Write</source>
        <translation>Не импортировано: идёт запись</translation>
    </message>
    <message>
        <source>Not exported during a Write</source>
        <translation>Не экспортировано: идёт запись</translation>
    </message>
    <message>
        <source>Not imported: read the settings first</source>
        <translation>Не импортировано: сначала прочитайте настройки</translation>
    </message>
    <message>
        <source>Not exported: read the settings first</source>
        <translation>Не экспортировано: сначала прочитайте настройки</translation>
    </message>
    <message>
        <source>The reader may be partly written: it acknowledged settings before the Write broke off. Its settings from before the Write are in the backup %1.

Save the form&apos;s settings to a settings file to keep them.</source>
        <translation>Считыватель может быть записан частично: он подтвердил настройки до того, как запись прервалась. Его настройки до записи сохранены в резервной копии %1.

Сохраните настройки формы в файл настроек, чтобы не потерять их.</translation>
    </message>
</context>
</TS>
