/*
 * Holds the table that gives each report number its message, its severity, whether a rerun may
 * follow and what is shown after the message, and finds an entry by its number. Kind builds the
 * entries at compile time; KindOfReport searches them, and KindOf in the header goes through it.
 * The entries and the two rerun notices only point at their texts, which last as long as the
 * program, as the table does, so callers may keep the pointers.
 */
#include "report/reports.h"

#include "platform/cp866.h"

namespace {

using enum ReportArgument;
constexpr bool Warning = true, Error = false;
// Retries counts only for a report that ends the run, and only in a run from the store. Reported
// reads it from the kind shown, not the kind given: report 6 is NoRetry, yet it can lead to a
// rerun when it is shown as 33 because the log could not be opened.
constexpr bool Retries = true, NoRetry = false;

// Keeps the address of the text's bytes, not a copy, so the text must have static storage. As
// Kinds is constexpr, the compiler refuses an entry that points into a passing temporary.
template <unsigned N>
constexpr ReportKind Kind(Report r, bool warning, bool retries, ReportArgument argument, const ShortStr<N>& text) {
    return {static_cast<uint8_t>(r), warning, retries, argument, text.ch, text.len};
}

// Some words hold Latin look-alike letters (the C of 12 to 14, the O of 28)
// and 30 lacks a letter: they are written so in every log this program has
// ever made.
constexpr ReportKind Kinds[] = {
    Kind(Report::UnknownStatement, Error, Retries, OwnConfigLine, "Неизвестная инструкция в файле grimtok.cfg, в строке "_cp),
    Kind(Report::OwnConfigMissing, Error, Retries, Text, "Не найден файл grimtok.cfg"_cp),
    Kind(Report::WrongValue, Error, Retries, OwnConfigLine, "Неверный тип в файле grimtok.cfg, в строке "_cp),
    Kind(Report::TosserConfigMissing, Error, Retries, Text, "Файл ventrix.cfg отсутствует или к нему указан неверный путь!"_cp),
    Kind(Report::IncludeMissing, Error, Retries, Text, "Ошибка в ventrix.cfg при подключении файла "_cp),
    Kind(Report::EchoAreaUnreadable, Error, NoRetry, Statement, "Ошибка при анализе описания эхо-конференции "_cp),
    Kind(Report::SubscriberListFault, Warning, NoRetry, Text, "Ошибка анализа описания подписчиков эхи "_cp),
    Kind(Report::AreaNameTooLong, Error, NoRetry, Statement, "Слишком длинное имя эхи "_cp),
    Kind(Report::AreaPathTooLong, Error, NoRetry, Statement, "Слишком длинное имя файла эхи "_cp),
    Kind(Report::PathTooLong, Error, Retries, OwnConfigLine,
         "Слишком длинный путь к процессору Ventrix в файле grimtok.cfg. Строка "_cp),
    Kind(Report::AllDayTooLarge, Error, Retries, OwnConfigLine,
         "Cлишком большое значение параметра AllDay в файле grimtok.cfg. Строка "_cp),
    Kind(Report::HowManyTooLarge, Error, Retries, OwnConfigLine,
         "Cлишком большое значение параметра Howmany в файле grimtok.cfg. Строка "_cp),
    Kind(Report::DayTooLarge, Error, Retries, OwnConfigLine,
         "Cлишком большое значение параметра Day в файле grimtok.cfg. Строка "_cp),
    Kind(Report::DayAreaNameTooLong, Error, Retries, OwnConfigLine,
         "Слишком длинное имя эхи параметра Day в файле grimtok.cfg. Строка "_cp),
    Kind(Report::ListNameTooLong, Error, Retries, OwnConfigLine, "Слишком длинное имя эхи в файле grimtok.cfg. Строка "_cp),
    Kind(Report::LogNameTooLong, Error, Retries, OwnConfigLine, "Слишком длинное имя лог-файла в grimtok.cfg. Строка "_cp),
    Kind(Report::WherePutNotGiven, Error, Retries, Text,
         "Не указан в grimtok.cfg маршрут для писем (параметр WherePut)."_cp),
    Kind(Report::FlagNameTooLong, Error, Retries, OwnConfigLine,
         "Слишком длинное имя файла-флага в grimtok.cfg. Строка "_cp),
    Kind(Report::AddressWrong, Error, NoRetry, Text, "Некорректное значение ключевого слова Address в ventrix.cfg."_cp),
    Kind(Report::AddressNotSet, Error, NoRetry, Text, "Не установлено значение ключевого слова Address в ventrix.cfg."_cp),
    Kind(Report::IncludeNameTooLong, Warning, NoRetry, Text, "Слишком длинное имя Include-файла в ventrix.cfg."_cp),
    Kind(Report::IncludeWithoutName, Warning, NoRetry, Text, "Include без имени файла в ventrix.cfg."_cp),
    Kind(Report::LinkAddressWrong, Warning, NoRetry, StatementBare, "Некорректный адрес  в описании Link в файле "_cp),
    Kind(Report::LinkLineTooLong, Warning, NoRetry, StatementBare, "Слишком длинная строка в описании Link в файле "_cp),
    Kind(Report::LinkPasswordTooLong, Warning, NoRetry, StatementBare, "Слишком длинный пароль в описании линка в файле "_cp),
    Kind(Report::LinkNameTooLong, Warning, NoRetry, StatementBare, "Слишком длинное имя линка в файле "_cp),
    Kind(Report::EchoAreaFault, Error, NoRetry, Statement, "Oшибка анализа ехи "_cp),
    Kind(Report::FlagNotMade, Error, Retries, OwnConfigLine, "Невозможно создать флаг. Ошибка в grimtok.cfg строка "_cp),
    Kind(Report::DiskError, Error, NoRetry, Text, "Ошибка работы с диком!"_cp),
    Kind(Report::ConfigFileNotFound, Warning, Retries, Text, "Не найден подключаемый файл "_cp),
    Kind(Report::FlagNotCreated, Error, Retries, Text, "Не удается создать флаг."_cp),
    Kind(Report::LogNotCreated, Error, Retries, Text, "Ошибка создания лог-файла "_cp),
    Kind(Report::TooManyLetters, Warning, NoRetry, Text,
         "Уже создано слишком много писем, дальнейшее их создание будет только после их отправки!"_cp),
    Kind(Report::WherePutMissing, Error, Retries, Text,
         "Не существует указанного параметром WherePut маршрута. Ошибка в grimtok.cfg."_cp),
    Kind(Report::WherePutTooLong, Error, NoRetry, OwnConfigLine,
         "Слишком длинный маршрут устанавливаемый WherePut. Ошибка в grimtok.cfg строка "_cp),
    Kind(Report::PathNotSet, Error, NoRetry, Text, "Не установлено ключевое слово Path в grimtok.cfg."_cp),
    Kind(Report::ListFileMissing, Error, Retries, Text, "Отсутствует подключаемый в grimtok.cfg файл "_cp),
    Kind(Report::LinkInPlaceOfOwnFile, Error, NoRetry, Text, "Вместо служебного файла программы найдена ссылка "_cp),
    Kind(Report::RecordOutsideConfiguration, Warning, NoRetry, Text,
         "Запись отброшена: файл не входит в конфигурацию Ventrix "_cp),
    Kind(Report::BaseFileNotErased, Warning, NoRetry, Text, "Не удается стереть файл базы сообщений "_cp),
};

// With LastReportNumber at 41 this asks for 40 entries. A new report 42 needs its enumerator, its
// entry and the raised LastReportNumber together: the entry alone makes 41 and does not compile.
// Only the count is checked, not that each number stands there once.
static_assert(sizeof Kinds / sizeof Kinds[0] == LastReportNumber - 1, "every number but 7 has its report");

constexpr auto& RerunNoticeText = " Попытка перекомпиляции файлов!"_cp;
// Report 30 has nearly the same words but lacks a letter, so this line keeps a text of its own.
constexpr auto& RerunNoticeFailedText = "Ошибка работы с диском!"_cp;

}  // namespace

const NoticeText RerunNotice = {RerunNoticeText.ch, RerunNoticeText.len};
const NoticeText RerunNoticeFailed = {RerunNoticeFailedText.ch, RerunNoticeFailedText.len};

const ReportKind* KindOfReport(uint8_t number) {
    // The number is compared, not used as an index, because the gap at 7 shifts what follows:
    // report 8 is the seventh entry, at index 6.
    for (const ReportKind& k : Kinds) {
        if (k.number == number) return &k;
    }
    // Reached for 0, 7 and numbers above 41. KindOf dereferences the result untested, so each
    // enumerator of Report must have its entry.
    return nullptr;
}
