/*
 * Finds where the prologue, the sections and the closing part of a dump lie, and where a table's
 * rows may be cut. The client reader calls back into DumpScanner: lines between statements mark
 * possible boundaries and announce sections, and each statement is normalized, classified and
 * checked against the phase and part reached so far. The first problem ends the strict layout,
 * while row counts, database mentions and sections known by their comments go on being collected.
 * Finish settles the result once, after the last Feed. LayoutText and ReadLayoutText write that
 * result as lines of text and read it back with its bounds checked.
 */
#include "dump_layout.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tidewell {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Written
// out by hand, the test does not depend on the locale.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Changes ASCII letters only, so the bytes of a UTF-8 name stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The statement's text with every run of white space outside strings and quoted names made one blank,
// trimmed.
std::string Normalized(std::string_view text, ClientQuoting quoting) {
    std::string out;
    out.reserve(text.size());
    // A blank is only remembered here and written in front of the next visible character, and only
    // when something precedes it. That is what trims both ends: "  DROP\n TABLE  `a  b` " becomes
    // "DROP TABLE `a  b`".
    bool blank = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0) {
            out += c;
            // A backslash escapes nothing in a backtick name, nothing under NO_BACKSLASH_ESCAPES,
            // and nothing between double quotes under ANSI_QUOTES, where they enclose a name.
            // Judging this otherwise than the server would move the end of the string.
            bool escapes =
                quote != '`' && !quoting.noBackslashEscapes && !(quote == '"' && quoting.ansiQuotes);
            // The escaped character is copied together with its backslash, so that \' does not end
            // the string. A doubled quote needs no case of its own: it closes the string and opens
            // it again at once, and the text that comes out is the same.
            if (c == '\\' && escapes && i + 1 < text.size())
                out += text[++i];
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        if (c == '\'' || c == '"' || c == '`')
            quote = c;
        out += c;
    }
    return out;
}

// Reads a normalized statement from its start: fixed words, names, the rest.
class Words {
public:
    // Holds a view, so the text must outlive this object. Copies are cheap and independent, which
    // callers use to try several readings from the same place.
    explicit Words(std::string_view text) : rest_(text) {}

    // The exact text (the dump program's own spelling).
    bool Eat(std::string_view word) {
        // Nothing is consumed on failure. Callers rely on that when they chain alternatives with
        // ||, each of them starting at the same place.
        if (!rest_.starts_with(word))
            return false;
        rest_.remove_prefix(word.size());
        return true;
    }
    // A keyword in any case, followed by a blank or the end.
    bool Keyword(std::string_view word) {
        if (rest_.size() < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (Lower(rest_[i]) != Lower(word[i]))
                return false;
        // "INSERT" must not match the start of "INSERTED". For the same reason "VALUES(" is no
        // keyword here, and InsertTable tries that spelling separately.
        if (rest_.size() > word.size() && rest_[word.size()] != ' ')
            return false;
        // Takes the one blank after the word as well. At the end of the text there is none, and
        // the minimum keeps the count within what is left.
        rest_.remove_prefix(std::min(rest_.size(), word.size() + 1));
        return true;
    }
    // A name between backticks, an inner backtick doubled.
    std::optional<std::string> Quoted() {
        // `a``b` gives the name a`b. Without a closing backtick the answer is none and the text
        // stays unread.
        if (rest_.empty() || rest_.front() != '`')
            return std::nullopt;
        std::string name;
        for (size_t i = 1; i < rest_.size(); ++i) {
            if (rest_[i] == '`') {
                if (i + 1 < rest_.size() && rest_[i + 1] == '`') {
                    name += '`';
                    ++i;
                    continue;
                }
                rest_.remove_prefix(i + 1);
                return name;
            }
            name += rest_[i];
        }
        return std::nullopt;
    }
    // A name as SQL may write it: between backticks or double quotes, or a plain word.
    std::optional<std::string> AnyName() {
        if (!rest_.empty() && rest_.front() == '`')
            return Quoted();
        if (!rest_.empty() && rest_.front() == '"') {
            size_t close = rest_.find('"', 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            std::string name(rest_.substr(1, close - 1));
            rest_.remove_prefix(close + 1);
            return name;
        }
        size_t end = 0;
        // Bytes from 0x80 up count as part of a name, so that a word in UTF-8 is read whole. The
        // cast is needed because char may be signed and such a byte would then compare as
        // negative.
        while (end < rest_.size() &&
               ((rest_[end] >= 'a' && rest_[end] <= 'z') || (rest_[end] >= 'A' && rest_[end] <= 'Z') ||
                (rest_[end] >= '0' && rest_[end] <= '9') || rest_[end] == '_' || rest_[end] == '$' ||
                static_cast<unsigned char>(rest_[end]) >= 0x80))
            ++end;
        if (end == 0)
            return std::nullopt;
        std::string name(rest_.substr(0, end));
        rest_.remove_prefix(end);
        return name;
    }
    void Blank() {
        if (!rest_.empty() && rest_.front() == ' ')
            rest_.remove_prefix(1);
    }
    // A keyword of text the user wrote (a trigger's own statement): any case, then any run of blanks.
    bool TypedKeyword(std::string_view word) {
        // A blank has to follow, so the text must be longer than the word. On failure nothing is
        // consumed, which lets the caller try BEFORE and then AFTER at the same place.
        if (rest_.size() <= word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (Lower(rest_[i]) != Lower(word[i]))
                return false;
        if (!IsTypedBlank(rest_[word.size()]))
            return false;
        rest_.remove_prefix(word.size());
        TypedBlanks();
        return true;
    }
    void TypedBlanks() {
        while (!rest_.empty() && IsTypedBlank(rest_.front()))
            rest_.remove_prefix(1);
    }
    bool End() const { return rest_.empty(); }
    std::string_view Rest() const { return rest_; }

private:
    static bool IsTypedBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view rest_;
};

// "`name`" and nothing after it but the given text.
bool NameThen(Words words, std::string_view after, std::string& name) {
    // The reader came by value, so the caller's own position does not move. The output name is
    // written only when the whole statement fits.
    std::optional<std::string> quoted = words.Quoted();
    if (!quoted || !words.Eat(after) || !words.End())
        return false;
    name = *quoted;
    return true;
}

// The statements of the dump program, by what they do in a dump.
enum class Kind {
    // What Classify starts from, and what BlockSetting answers for text that is none of its
    // settings, so that the next test gets its turn.
    Unknown,
    Session, // a prologue or closing setting
    DropSequence,
    CreateSequence,
    SetValue, // the sequence's next value
    DropTable,
    SaveClient, // the character set kept around a CREATE TABLE
    SetClient,
    RestoreClient,
    CreateTable,
    LockTables,
    DisableKeys,
    Insert,
    EnableKeys,
    UnlockTables,
    Autocommit,
    Commit,
    BlockOpen,    // /*!50003 SET @saved_cs_client = @@character_set_client */: a trigger or routine begins
    BlockSetting, // its other settings
    BlockClose,   // /*!50003 SET collation_connection = @saved_col_connection */
    SavedSqlMode, // /*!50003 SET @saved_sql_mode = @@sql_mode */
    CreateTrigger,
    DropView,       // /*!50001 DROP VIEW IF EXISTS `v`*/
    ViewSaveClient, // the same settings around a view's placeholder, without a version comment
    ViewSetClient,
    ViewRestoreClient,
    CreatePlaceholder,
    Epilogue, // the start of the events, or the closing settings
    Routine,  // a statement of the events, routines and final views
};

// The name stays empty for statements that name no object, such as UNLOCK TABLES. Layout then
// takes them as belonging to the open section and skips the comparison of names.
struct Parsed {
    Kind kind = Kind::Unknown;
    std::string name;
};

// The dump program's settings at the head and the end of a dump.
bool IsSessionSetting(std::string_view text) {
    // Each of these is compared whole, so the same setting with another value does not pass for
    // one of the dump program's own.
    static const std::string_view kExact[] = {
        "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */",
        "/*!40101 SET @OLD_CHARACTER_SET_RESULTS=@@CHARACTER_SET_RESULTS */",
        "/*!40101 SET @OLD_COLLATION_CONNECTION=@@COLLATION_CONNECTION */",
        "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */",
        "/*!40103 SET TIME_ZONE='+00:00' */",
        "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */",
        "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */",
        "/*!40111 SET @OLD_SQL_NOTES=@@SQL_NOTES, SQL_NOTES=0 */",
        "/*M!100616 SET @OLD_NOTE_VERBOSITY=@@NOTE_VERBOSITY, NOTE_VERBOSITY=0 */",
        "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */",
        "/*!40014 SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS */",
        "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */",
        "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */",
        "/*!40101 SET CHARACTER_SET_RESULTS=@OLD_CHARACTER_SET_RESULTS */",
        "/*!40101 SET COLLATION_CONNECTION=@OLD_COLLATION_CONNECTION */",
        "/*!40111 SET SQL_NOTES=@OLD_SQL_NOTES */",
        "/*M!100616 SET NOTE_VERBOSITY=@OLD_NOTE_VERBOSITY */",
    };
    for (std::string_view exact : kExact)
        if (text == exact)
            return true;
    Words words(text);
    if (words.Eat("/*!40101 SET NAMES ") || words.Eat("/*!50503 SET NAMES ")) {
        std::optional<std::string> charset = words.AnyName();
        return charset && words.Eat(" */") && words.End();
    }
    // The sql_mode the dump is read under: a plain list of names.
    if (words.Eat("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='")) {
        // The first quote must be the one that closes the list, and only the end of the comment
        // may follow it. An empty list passes; a lower-case letter, a digit or an inner blank does
        // not.
        std::string_view rest = words.Rest();
        size_t close = rest.find('\'');
        return close != std::string_view::npos && rest.substr(close) == "' */" &&
               rest.substr(0, close).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_,") ==
                   std::string_view::npos;
    }
    return false;
}

// Looks at the start alone. Layout asks it only about statements already classified as session
// settings, whose list of modes has been checked there.
bool IsSqlModeSetting(std::string_view text) {
    return text.starts_with("/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='");
}

// The settings the dump program writes around a trigger or a routine, under /*!50003 */.
Kind BlockSetting(std::string_view text) {
    Words words(text);
    if (!words.Eat("/*!50003 SET "))
        return Kind::Unknown;
    std::string_view rest = words.Rest();
    if (!rest.ends_with(" */"))
        return Kind::Unknown;
    rest.remove_suffix(3);
    // Three settings get kinds of their own because Layout acts on them: the first opens a
    // trigger's block, the second closes it, and the third begins the epilogue when no block is
    // open.
    if (rest == "@saved_cs_client = @@character_set_client")
        return Kind::BlockOpen;
    if (rest == "collation_connection = @saved_col_connection")
        return Kind::BlockClose;
    if (rest == "@saved_sql_mode = @@sql_mode")
        return Kind::SavedSqlMode;
    static const std::string_view kFixed[] = {"@saved_cs_results = @@character_set_results",
                                              "@saved_col_connection = @@collation_connection",
                                              "character_set_client = @saved_cs_client",
                                              "character_set_results = @saved_cs_results",
                                              "sql_mode = @saved_sql_mode",
                                              "@saved_time_zone = @@time_zone",
                                              "time_zone = @saved_time_zone"};
    for (std::string_view fixed : kFixed)
        if (rest == fixed)
            return Kind::BlockSetting;
    // These settings carry a value that differs from dump to dump. A character set or collation
    // must be a single name with nothing after it.
    Words value(rest);
    if (value.Eat("character_set_client = ") || value.Eat("character_set_results = ") ||
        value.Eat("collation_connection = ")) {
        std::optional<std::string> name = value.AnyName();
        return name && value.End() ? Kind::BlockSetting : Kind::Unknown;
    }
    if (value.Eat("sql_mode = '") || value.Eat("time_zone = '")) {
        // The value must end at its closing quote and hold neither a quote nor a backslash before
        // it, so nothing can follow the string unseen. An empty sql_mode leaves just the closing
        // quote and passes.
        std::string_view mode = value.Rest();
        return mode.size() >= 1 && mode.back() == '\'' &&
                       mode.substr(0, mode.size() - 1).find_first_of("'\\") == std::string_view::npos
                   ? Kind::BlockSetting
                   : Kind::Unknown;
    }
    return Kind::Unknown;
}

// What the head of a trigger's statement names:
// "/*!50003 CREATE*/ /*!50017 DEFINER=...*/ /*!50003 TRIGGER name BEFORE INSERT ON table ...". The dump
// program writes the definer and "/*!50003 " itself; the statement from its TRIGGER keyword on is the text as
// the trigger's creator typed it, in any case and with any blanks.
struct TriggerHead {
    std::optional<std::string> table; // read to the end of the table's name
    // Typed in front of the trigger's name or its table: the trigger lands there, whatever the target.
    std::vector<std::string> databases;
};

// Each early return keeps what was found so far. A head that breaks off after "shop.t1" has no
// table but still reports the database shop, which Statement collects.
TriggerHead ReadTriggerHead(std::string_view text) {
    TriggerHead head;
    Words words(text);
    if (!words.Eat("/*!50003 CREATE*/ /*!50017 DEFINER="))
        return head;
    std::string_view rest = words.Rest();
    constexpr std::string_view kOpen = "*/ /*!50003 ";
    // The definer is stepped over, not read: the search goes to the first place where its comment
    // closes and the next one opens.
    size_t open = rest.find(kOpen);
    if (open == std::string_view::npos)
        return head;
    Words after(rest.substr(open + kOpen.size()));
    // A name, or "database . name" with any blanks around the dot.
    auto name = [&]() -> std::optional<std::string> {
        std::optional<std::string> first = after.AnyName();
        if (!first)
            return std::nullopt;
        // For "shop . orders" the first name is shop, the dot makes it a database, and orders is
        // returned. Without a dot the blanks are gone already, so the next keyword can be read at
        // once.
        after.TypedBlanks();
        if (!after.Rest().starts_with("."))
            return first;
        head.databases.push_back(*first);
        after = Words(after.Rest().substr(1));
        after.TypedBlanks();
        std::optional<std::string> second = after.AnyName();
        after.TypedBlanks();
        return second;
    };
    // The trigger's name is read to get past it and to catch a database in front of it; its value
    // is not kept.
    if (!after.TypedKeyword("TRIGGER") || !name())
        return head;
    if (!after.TypedKeyword("BEFORE") && !after.TypedKeyword("AFTER"))
        return head;
    if (!after.TypedKeyword("INSERT") && !after.TypedKeyword("UPDATE") && !after.TypedKeyword("DELETE"))
        return head;
    if (after.TypedKeyword("ON"))
        head.table = name();
    return head;
}

// The table of a trigger of this database's own; none for another statement, or a trigger that names a
// database.
std::optional<std::string> TriggerTable(std::string_view text) {
    // A trigger that names a database, even this one, gives no table here. No later test in
    // Classify takes such a text either, so it stays Unknown and the layout is not recognised.
    TriggerHead head = ReadTriggerHead(text);
    if (!head.databases.empty())
        return std::nullopt;
    return head.table;
}

// The statements of the events, routines and final views, by their heads.
bool IsRoutineStatement(std::string_view text) {
    // Only the heads are compared, as the bodies are free text. Some heads also begin statements
    // with a kind of their own, such as the DROP VIEW of a placeholder, so Classify asks this
    // last.
    static const std::string_view kHeads[] = {
        "/*!50106 SET TIME_ZONE= @save_time_zone */",
        "/*!50106 DROP EVENT IF EXISTS ",
        "/*!50106 CREATE*/ ",
        "/*!50003 DROP PROCEDURE IF EXISTS ",
        "/*!50003 DROP FUNCTION IF EXISTS ",
        "/*!50003 DROP PACKAGE IF EXISTS ",
        "/*!50003 DROP PACKAGE BODY IF EXISTS ",
        "CREATE DEFINER=",
        "/*!50003 CREATE*/ /*!50020 DEFINER=",
        "/*!50001 DROP VIEW IF EXISTS ",
        "/*!50001 DROP TABLE IF EXISTS ",
        "/*!50001 CREATE ALGORITHM=",
        "/*!50001 SET @saved_cs_client = @@character_set_client */",
        "/*!50001 SET @saved_cs_results = @@character_set_results */",
        "/*!50001 SET @saved_col_connection = @@collation_connection */",
        "/*!50001 SET character_set_client = ",
        "/*!50001 SET character_set_results = ",
        "/*!50001 SET collation_connection = ",
    };
    for (std::string_view head : kHeads)
        if (text.starts_with(head))
            return true;
    return BlockSetting(text) != Kind::Unknown || IsSessionSetting(text) ||
           text == "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */";
}

// The text with every string and quoted name made "?" and every letter upper case, so that what remains
// are the statement's own words and marks.
std::string Bare(std::string_view text, ClientQuoting quoting) {
    // The text "`id` int(11) DEFAULT 'a,b'" becomes "? INT(11) DEFAULT ?". Brackets, commas and
    // words inside quotes are gone, so the caller can count and search without minding them.
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote != 0) {
            bool escapes =
                quote != '`' && !quoting.noBackslashEscapes && !(quote == '"' && quoting.ansiQuotes);
            // Unlike in Normalized, a doubled quote needs its own case here: taken as a close and
            // a new opening, it would leave two marks for one string.
            if (c == '\\' && escapes)
                ++i;
            else if (c == quote && i + 1 < text.size() && text[i + 1] == quote)
                ++i; // a doubled quote stays inside
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += '?';
        } else {
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    return out;
}

// Made for the output of Bare, which has no lower-case ASCII letters; one given here would not
// count as part of a word.
bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether the bare text holds the word on its own.
bool HasWord(std::string_view bare, std::string_view word) {
    // Searching "MONKEY KEY" for KEY first finds the end of MONKEY, turns it down because a letter
    // stands before it, and goes on from the next character to the real word.
    for (size_t at = bare.find(word); at != std::string_view::npos; at = bare.find(word, at + 1)) {
        size_t end = at + word.size();
        if ((at == 0 || !IsWordChar(bare[at - 1])) && (end == bare.size() || !IsWordChar(bare[end])))
            return true;
    }
    return false;
}

// Whether a CREATE TABLE (normalized) makes a table into which several sessions may insert the dump's rows
// at once, each statement its own transaction, without ever waiting for each other, so that they can
// neither deadlock nor give another result than one session. That holds for an InnoDB table whose only
// unique index is its primary key, inserting rows whose keys are all new, without foreign key checks (the
// prologue turns them off) and into a table that is not empty (see DumpSection::rowCuts): such an insert
// takes only an insert intention lock, which waits only for a gap lock, and none of these sessions takes
// one, as gap locks come from locking reads and from the duplicate checks of a unique index that finds
// the key already there. A secondary unique index (its check locks the next key even for NULLs), a full
// text or spatial index, a period key, partitions, system versioning, or anything this does not know, and
// the rows go whole. The list's items and table options are as the server shows them.
bool TakesRowsFromManySessions(std::string_view text, ClientQuoting quoting) {
    // Works on the bare text, so that a column named `unique` or a comment with brackets in it
    // cannot be taken for syntax.
    std::string bare = Bare(text, quoting);
    size_t open = bare.find('(');
    if (open == std::string::npos)
        return false;
    std::vector<std::string_view> items;
    std::string_view all(bare);
    size_t itemStart = open + 1;
    size_t close = std::string::npos;
    int depth = 0;
    // Only commas at depth 1 separate items. "(? INT,? DECIMAL(10,2),PRIMARY KEY (?))" gives three
    // items, as the comma in DECIMAL(10,2) lies at depth 2. The loop starts at the opening bracket
    // itself, which makes the depth 1.
    for (size_t i = open; i < bare.size() && close == std::string::npos; ++i) {
        if (bare[i] == '(') {
            ++depth;
        } else if (bare[i] == ')' && --depth == 0) {
            items.push_back(all.substr(itemStart, i - itemStart));
            close = i;
        } else if (bare[i] == ',' && depth == 1) {
            items.push_back(all.substr(itemStart, i - itemStart));
            itemStart = i + 1;
        }
    }
    // The brackets never closed, so neither the items nor the options can be told apart.
    if (close == std::string::npos)
        return false;
    int primaryKeys = 0;
    for (std::string_view item : items) {
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        if (item.starts_with("?")) {
            // A column: keys are the list's own items, as the server shows them.
            if (HasWord(item, "PRIMARY") || HasWord(item, "UNIQUE") || HasWord(item, "KEY") ||
                HasWord(item, "REFERENCES"))
                return false;
        } else if (item.starts_with("PRIMARY KEY ")) {
            // A primary key WITHOUT OVERLAPS compares periods and not just equal keys, so the
            // reasoning about new keys does not cover it.
            if (HasWord(item, "OVERLAPS"))
                return false;
            ++primaryKeys;
        } else if (item.starts_with("CONSTRAINT ? ")) {
            // The length of "CONSTRAINT ? ", the name having become one mark. A named constraint
            // may be a foreign key or a check; a named UNIQUE is turned down.
            item.remove_prefix(13);
            if (!item.starts_with("FOREIGN KEY ") && !item.starts_with("CHECK "))
                return false;
        } else if (!item.starts_with("KEY ") && !item.starts_with("INDEX ") &&
                   !item.starts_with("FOREIGN KEY ") && !item.starts_with("CHECK ")) {
            // Reached by UNIQUE KEY, FULLTEXT KEY, SPATIAL KEY and PERIOD items, and by whatever
            // else does not start with one of the words above.
            return false;
        }
    }
    // A table without a primary key is turned down too, not just one where the count came out
    // higher.
    if (primaryKeys != 1)
        return false;
    // The options: the engine first, then only settings that change nothing of the above.
    std::string_view options = all.substr(close + 1);
    constexpr std::string_view kInnoDb = " ENGINE=INNODB";
    // The engine must directly follow the list. A longer engine name that starts with the same
    // letters fails in the loop below, where what is left must begin with a blank.
    if (!options.starts_with(kInnoDb))
        return false;
    options.remove_prefix(kInnoDb.size());
    static const std::string_view kKnown[] = {"AUTO_INCREMENT=",
                                              "CHARSET=",
                                              "COLLATE=",
                                              "ROW_FORMAT=",
                                              "COMMENT=",
                                              "STATS_PERSISTENT=",
                                              "STATS_AUTO_RECALC=",
                                              "STATS_SAMPLE_PAGES=",
                                              "KEY_BLOCK_SIZE=",
                                              "PAGE_COMPRESSED=",
                                              "PAGE_COMPRESSION_LEVEL=",
                                              "ENCRYPTED=",
                                              "ENCRYPTION_KEY_ID=",
                                              "CHECKSUM=",
                                              "PACK_KEYS=",
                                              "MAX_ROWS=",
                                              "MIN_ROWS=",
                                              "AVG_ROW_LENGTH="};
    // Goes option by option. In " AUTO_INCREMENT=5 DEFAULT CHARSET=UTF8MB4 COMMENT=?" the names
    // are AUTO_INCREMENT=, CHARSET= and COMMENT=, with DEFAULT dropped. PARTITION BY and WITH
    // SYSTEM VERSIONING fail because their first word holds no equals sign.
    while (!options.empty()) {
        if (!options.starts_with(" "))
            return false;
        options.remove_prefix(1);
        if (options.starts_with("DEFAULT "))
            options.remove_prefix(8);
        // For the last option find gives npos, and the minimum turns that into the rest of the
        // text.
        size_t end = std::min(options.find(' '), options.size());
        std::string_view option = options.substr(0, end);
        options.remove_prefix(end);
        size_t equals = option.find('=');
        if (equals == std::string_view::npos || equals + 1 == option.size())
            return false;
        std::string_view name = option.substr(0, equals + 1);
        // A quoted value is a single mark by now, so blanks inside a table comment cannot split
        // the option.
        std::string_view value = option.substr(equals + 1);
        if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown) ||
            !std::all_of(value.begin(), value.end(), [](char c) { return IsWordChar(c) || c == '?'; }))
            return false;
    }
    return true;
}

// An INSERT of the dump program's own form, which adds rows and never replaces or skips one: a row that is
// already there fails it, on any client.
bool IsPlainInsert(std::string_view text) {
    // INSERT IGNORE and REPLACE do not match, and neither does a lower-case insert. NoteRowCut
    // gives up cutting a table's rows when it meets one of these.
    return text.starts_with("INSERT INTO ");
}

// An INSERT or REPLACE of one table: its name, and whether a column list follows it.
std::optional<std::string> InsertTable(std::string_view text, bool& columns) {
    Words words(text);
    if (words.Keyword("INSERT")) {
        // IGNORE is optional, so the result of the test does not matter; the word is consumed if
        // it is there.
        words.Keyword("IGNORE");
    } else if (!words.Keyword("REPLACE")) {
        return std::nullopt;
    }
    if (!words.Keyword("INTO"))
        return std::nullopt;
    std::optional<std::string> table = words.AnyName();
    if (!table)
        return std::nullopt;
    words.Blank();
    columns = words.Rest().starts_with("(");
    if (columns) {
        // The column list: names only, in backticks when the dump program writes them.
        std::string_view rest = words.Rest();
        size_t close = 1;
        // A bracket inside a backtick name does not end the list: in (`a)`,`b`) the list closes
        // after `b`. The search starts behind the opening bracket.
        for (bool quoted = false; close < rest.size() && (quoted || rest[close] != ')'); ++close)
            if (rest[close] == '`')
                quoted = !quoted;
        if (close >= rest.size())
            return std::nullopt;
        words = Words(rest.substr(close + 1));
        words.Blank();
    }
    // Rows of values, never the result of a query.
    if (!words.Keyword("VALUES") && !words.Eat("VALUES("))
        return std::nullopt;
    return table;
}

// Expects normalized text. The order of the tests matters, because some forms are prefixes of
// others: exact and named forms come first, the loose heads of the routines last.
Parsed Classify(std::string_view text) {
    Parsed parsed;
    // For statements known to their last character: prefix, name, then exactly the given ending. A
    // failed try leaves the result untouched, so the chain below can go on.
    auto is = [&](Kind kind, std::string_view prefix, std::string_view after) {
        Words words(text);
        if (words.Eat(prefix) && NameThen(words, after, parsed.name)) {
            parsed.kind = kind;
            return true;
        }
        return false;
    };
    // For statements whose rest is free, such as a CREATE TABLE. After the name there must be a
    // blank, a bracket or the end.
    auto starts = [&](Kind kind, std::string_view prefix) {
        Words words(text);
        if (!words.Eat(prefix))
            return false;
        std::optional<std::string> name = words.Quoted();
        if (!name || !(words.End() || words.Rest().starts_with(" ") || words.Rest().starts_with("(")))
            return false;
        parsed.kind = kind;
        parsed.name = *name;
        return true;
    };
    // The closing settings that restore the old values are of this kind as well. Layout takes them
    // only in the prologue or once the epilogue has begun.
    if (IsSessionSetting(text)) {
        parsed.kind = Kind::Session;
        return parsed;
    }
    if (is(Kind::DropSequence, "DROP SEQUENCE IF EXISTS ", "") ||
        starts(Kind::CreateSequence, "CREATE SEQUENCE ") ||
        is(Kind::DropTable, "DROP TABLE IF EXISTS ", "") || starts(Kind::CreateTable, "CREATE TABLE ") ||
        is(Kind::LockTables, "LOCK TABLES ", " WRITE") ||
        is(Kind::DisableKeys, "/*!40000 ALTER TABLE ", " DISABLE KEYS */") ||
        is(Kind::EnableKeys, "/*!40000 ALTER TABLE ", " ENABLE KEYS */") ||
        is(Kind::DropView, "/*!50001 DROP VIEW IF EXISTS ", "*/") ||
        starts(Kind::CreatePlaceholder, "/*!50001 CREATE VIEW ") ||
        starts(Kind::CreatePlaceholder, "/*!50001 CREATE TABLE "))
        return parsed;
    {
        Words words(text);
        if ((words.Eat("DO SETVAL(") || words.Eat("SELECT SETVAL(")) &&
            (parsed.name = words.Quoted().value_or("")) != "" && words.Rest().starts_with(", ")) {
            parsed.kind = Kind::SetValue;
            return parsed;
        }
    }
    // Restoring the client character set is tested before setting it, as the restore would also
    // fit the looser prefix. For a view's placeholder, 27 is the length of "SET
    // character_set_client = ", so a value with a blank in it is not accepted.
    if (text == "UNLOCK TABLES")
        parsed.kind = Kind::UnlockTables;
    else if (text == "set autocommit=0")
        parsed.kind = Kind::Autocommit;
    else if (text == "commit")
        parsed.kind = Kind::Commit;
    else if (text == "/*!40101 SET @saved_cs_client = @@character_set_client */")
        parsed.kind = Kind::SaveClient;
    else if (text == "/*!40101 SET character_set_client = @saved_cs_client */")
        parsed.kind = Kind::RestoreClient;
    else if (text.starts_with("/*!40101 SET character_set_client = ") && text.ends_with(" */"))
        parsed.kind = Kind::SetClient;
    else if (text == "SET @saved_cs_client = @@character_set_client")
        parsed.kind = Kind::ViewSaveClient;
    else if (text == "SET character_set_client = @saved_cs_client")
        parsed.kind = Kind::ViewRestoreClient;
    else if (text.starts_with("SET character_set_client = ") && text.find(' ', 27) == std::string_view::npos)
        parsed.kind = Kind::ViewSetClient;
    else if (text == "/*!50106 SET @save_time_zone= @@TIME_ZONE */" ||
             text == "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */")
        parsed.kind = Kind::Epilogue;
    else if (std::optional<std::string> table = TriggerTable(text)) {
        parsed.kind = Kind::CreateTrigger;
        parsed.name = *table;
    } else if (Kind block = BlockSetting(text); block != Kind::Unknown) {
        parsed.kind = block;
    } else {
        // Whether there is a column list does not matter here; CountRows asks again for that.
        bool columns = false;
        if (std::optional<std::string> table = InsertTable(text, columns)) {
            parsed.kind = Kind::Insert;
            parsed.name = *table;
        } else if (IsRoutineStatement(text)) {
            parsed.kind = Kind::Routine;
        }
    }
    return parsed;
}

} // namespace

DumpComment ReadDumpComment(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // After this a line of "-- " is just "--" and counts as a plain comment.
    while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    if (line == "--")
        return {DumpComment::Kind::Plain, {}};
    // None means that the prefix did not fit and the next one may be tried. A fitting prefix with
    // a broken name, or with text after it, is answered as Unknown at once, which LineAtRest
    // reports as a problem.
    auto named = [&](std::string_view prefix, DumpComment::Kind kind) -> std::optional<DumpComment> {
        if (!line.starts_with(prefix))
            return std::nullopt;
        Words words(line.substr(prefix.size()));
        std::optional<std::string> name = words.Quoted();
        if (!name || !words.End())
            return DumpComment{DumpComment::Kind::Unknown, {}};
        return DumpComment{kind, *name};
    };
    // A view's placeholder is announced in one of two spellings, and both mean the same. The final
    // view's own comment belongs to the epilogue, not to a section.
    for (auto [prefix, kind] : {std::pair{"-- Sequence structure for ", DumpComment::Kind::Sequence},
                                {"-- Table structure for table ", DumpComment::Kind::Table},
                                {"-- Temporary table structure for view ", DumpComment::Kind::View},
                                {"-- Temporary view structure for view ", DumpComment::Kind::View},
                                {"-- Dumping data for table ", DumpComment::Kind::Data},
                                {"-- Final view structure for view ", DumpComment::Kind::Epilogue},
                                {"-- Current Database: ", DumpComment::Kind::Database}})
        if (std::optional<DumpComment> comment = named(prefix, kind))
            return *comment;
    // The name of the database after the quote is not read.
    if (line.starts_with("-- Dumping events for database '") ||
        line.starts_with("-- Dumping routines for database '"))
        return {DumpComment::Kind::Epilogue, {}};
    if (line.starts_with("-- Dump completed"))
        return {DumpComment::Kind::Completed, {}};
    if (line.starts_with("-- MariaDB dump ") || line.starts_with("-- MySQL dump ") ||
        line.starts_with("-- Host: ") || line.starts_with("-- Server version") || line.starts_with("-- ----"))
        return {DumpComment::Kind::Header, {}};
    return {DumpComment::Kind::Unknown, {}};
}

namespace {

constexpr std::string_view kSandbox = "/*M!999999 enable the sandbox mode */";
// Must stay letter for letter the same as its entry among the session settings. Layout looks for
// it, and without it no table's rows are cut.
constexpr std::string_view kForeignChecksOff =
    "/*!40014 SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0 */";

std::string At(std::uint64_t line) {
    return " at line " + std::to_string(line);
}

} // namespace

// The reader gets this object to call back, so the scanner has to stay where it is while it reads.
// cutSpacing is the least distance in bytes between most cuts of a table's rows.
DumpScanner::DumpScanner(std::uint64_t cutSpacing) : reader_(*this), cutSpacing_(cutSpacing) {}
DumpScanner::~DumpScanner() = default;

void DumpScanner::Fail(std::string problem) {
    // The first problem stands, as later ones are often only its consequences. Callers may
    // therefore call this again without checking.
    if (!layout_.problem.empty())
        return;
    layout_.problem = std::move(problem);
    if (comment_ && (comment_->kind == Comment::Kind::Sequence || comment_->kind == Comment::Kind::Table ||
                     comment_->kind == Comment::Kind::View)) {
        // A section comment still waiting for its statements would be lost now, since from here on
        // only comments make sections. The offset tells whether the section is in the list
        // already.
        bool known = !layout_.sections.empty() && layout_.sections.back().offset == comment_->offset;
        if (!known)
            CommentSection(comment_->kind == Comment::Kind::Sequence ? DumpSection::Kind::Sequence
                           : comment_->kind == Comment::Kind::Table  ? DumpSection::Kind::Table
                                                                     : DumpSection::Kind::View,
                           comment_->name, comment_->offset, comment_->firstLine);
    }
}

void DumpScanner::CommentSection(DumpSection::Kind kind, const std::string& name, std::uint64_t offset,
                                 std::uint64_t line) {
    // A length of 0 marks a section that is still open. It ends where the new one begins, and the
    // clamp puts its data offset inside it whatever it held before.
    if (!layout_.sections.empty() && layout_.sections.back().length == 0) {
        DumpSection& last = layout_.sections.back();
        last.length = offset - last.offset;
        last.dataOffset = std::clamp(last.dataOffset, last.offset, offset);
    }
    DumpSection section;
    section.kind = kind;
    section.name = name;
    section.offset = section.dataOffset = offset;
    section.firstLine = section.dataFirstLine = line;
    layout_.sections.push_back(std::move(section));
}

void DumpScanner::Feed(std::string_view bytes) {
    reader_.Feed(bytes);
}

void DumpScanner::LineAtRest(std::uint64_t offset, std::uint64_t line, std::string_view text) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    if (start == text.size())
        return; // a blank line
    // Any later line that is not blank takes the flag back, so a completion line in the middle of
    // a file does not count as its end.
    layout_.completed = false;
    // Remembers the first line that is not blank since the last statement or command. With "--" at
    // offset 500, the table's comment at 503 and DROP TABLE at 560, the section begins at 500 and
    // takes its comments along.
    if (!candidate_.set)
        candidate_ = Rest{true, offset, line};
    std::string_view rest = text.substr(start);
    if (rest.starts_with("#") ||
        (rest.starts_with("/*") && !rest.starts_with("/*!") && !rest.starts_with("/*M!"))) {
        Fail("a comment the dump program does not write" + At(line));
        return;
    }
    if (!rest.starts_with("--"))
        return; // a statement begins
    DumpComment comment = ReadDumpComment(rest);
    using K = DumpComment::Kind;
    switch (comment.kind) {
    case K::Plain:
        return;
    case K::Completed:
        layout_.completed = true;
        return;
    case K::Header:
        // Header lines are accepted only before the first section or the epilogue.
        if (phase_ != Phase::Prologue)
            Fail("a second dump's head" + At(line));
        return;
    case K::Unknown:
        Fail("a comment the dump program does not write" + At(line));
        return;
    default:
        break;
    }
    if (!layout_.problem.empty()) {
        // A layout not recognised still shows its sections by their comments, for the progress of a restore
        // with one client.
        if (comment.kind == K::Sequence || comment.kind == K::Table || comment.kind == K::View)
            CommentSection(comment.kind == K::Sequence ? DumpSection::Kind::Sequence
                           : comment.kind == K::Table  ? DumpSection::Kind::Table
                                                       : DumpSection::Kind::View,
                           comment.name, candidate_.offset, candidate_.line);
        return;
    }
    if (phase_ == Phase::Epilogue) {
        // The events, routines and final views follow each other without a boundary between them.
        if (comment.kind != K::Epilogue && comment.kind != K::Database)
            Fail("a table after the routines" + At(line));
        return;
    }
    // The earlier comment has not been taken up by any statement. The message gives its line, not
    // the line of the comment just read.
    if (comment_) {
        Fail("a section comment without its statements" + At(comment_->line));
        return;
    }
    // The epilogue starts at the comment itself, without waiting for a statement, so no comment is
    // left pending here.
    if (comment.kind == K::Epilogue) {
        // The events, routines or final views begin at this comment.
        StartEpilogue(line);
        return;
    }
    // Kept until StartSection or StartPart compares it with the statements that follow. Its offset
    // is that of the first comment line above it, which is also where the section will start.
    Comment pending;
    pending.kind = comment.kind == K::Sequence   ? Comment::Kind::Sequence
                   : comment.kind == K::Table    ? Comment::Kind::Table
                   : comment.kind == K::View     ? Comment::Kind::View
                   : comment.kind == K::Data     ? Comment::Kind::Data
                   : comment.kind == K::Database ? Comment::Kind::Database
                                                 : Comment::Kind::Epilogue;
    pending.name = comment.name;
    pending.line = line;
    pending.offset = candidate_.offset;
    pending.firstLine = candidate_.line;
    comment_ = pending;
}

void DumpScanner::Command(const ClientCommand& command) {
    // A command uses up the lines above it; the next statement needs a line of its own again to
    // count as a boundary.
    candidate_ = {};
    if (command.word == "use" || command.word == "connect") {
        // The mention carries the lines but no byte range. commandProblem_ makes up for that:
        // while it is set, Finish lists no database statements that could be left out.
        Mention mention;
        mention.name = command.argument;
        mention.firstLine = mention.lastLine = command.line;
        mentions_.push_back(mention);
        // Kept apart from the layout's problem, which may have been set earlier by something else.
        if (commandProblem_.empty())
            commandProblem_ = "the client command " + command.word + At(command.line);
        Fail("the client command " + command.word + At(command.line));
        return;
    }
    // Within a section the command may stand only between the setting that opens a trigger's block
    // and the one that closes it.
    if (command.word == "delimiter") {
        // The routines run on one client after everything else: there a DELIMITER may stand anywhere.
        bool inBlock = (phase_ == Phase::Sections && part_ == Part::Triggers && triggerBlock_) ||
                       phase_ == Phase::Epilogue;
        if (!inBlock)
            Fail("a DELIMITER command outside a trigger or a routine" + At(command.line));
        return;
    }
    Fail((command.word.empty() ? "an unknown client command \\" + command.argument
                               : "the client command " + command.word) +
         At(command.line));
}

// A place counts as a boundary only if a client that starts reading there, after the prologue
// alone, would read the same statements: at the start of a line, with the usual delimiter, and
// with quotes and backslashes meaning what they meant after the prologue.
bool DumpScanner::AtBoundary(std::uint64_t line, std::string_view what) {
    if (!candidate_.set) {
        Fail(std::string(what) + " on the line of another statement" + At(line));
        return false;
    }
    if (reader_.Delimiter() != ";") {
        Fail(std::string(what) + " under the delimiter " + reader_.Delimiter() + At(line));
        return false;
    }
    if (reader_.Quoting() != sectionQuoting_) {
        Fail(std::string(what) + " under another sql_mode than the prologue's" + At(line));
        return false;
    }
    return true;
}

// Checks and ends the open section; `at` is where the next one begins. Before the first section
// there is nothing to close, which counts as success.
bool DumpScanner::CloseSection(std::uint64_t at, std::uint64_t line) {
    if (layout_.sections.empty() || phase_ != Phase::Sections)
        return true;
    DumpSection& section = layout_.sections.back();
    if (!created_) {
        Fail("a section without its CREATE: `" + section.name + "`");
        return false;
    }
    // The next section would otherwise run under the character set and sql_mode of a trigger.
    if (triggerBlock_) {
        Fail("a trigger's settings that are not restored: `" + section.name + "`");
        return false;
    }
    // No statement followed the last INSERT, so the end of the section is also the end of the
    // rows.
    if (rows_ == Rows::Inserts)
        EndRows(Rest{true, at, line});
    // The last cut is the end of the rows, so n cuts enclose n - 1 pieces: cuts at 100, 200 and
    // 900 give 100 to 200 and 200 to 900.
    if (rows_ == Rows::Unknown || section.rowCuts.size() < 3)
        section.rowCuts.clear(); // nothing to cut, or a single piece
    rows_ = Rows::Unknown;
    section.length = at - section.offset;
    // No data and no trigger came. The data part is then empty and lies at the end of the section.
    if (part_ == Part::Structure) {
        section.dataOffset = at;
        section.dataFirstLine = line;
    }
    return true;
}

// Tables and views share one set of names here, so a view clashes with a table of the same name. A
// sequence clashes only with another sequence.
bool DumpScanner::NameTaken(const std::string& name, DumpSection::Kind kind) const {
    for (const DumpSection& section : layout_.sections)
        if (section.name == name &&
            (section.kind == DumpSection::Kind::Sequence) == (kind == DumpSection::Kind::Sequence))
            return true;
    return false;
}

// Opens a section at the candidate line, after closing the one before it or ending the prologue.
// Returns false once a problem is recorded, and then the open section stays the last one. The name
// may be empty when the first statement does not carry it; Create fills it in later.
bool DumpScanner::StartSection(DumpSection::Kind kind, std::string name, std::uint64_t line, bool mayBeView) {
    if (phase_ == Phase::Epilogue) {
        Fail("a table after the routines" + At(line));
        return false;
    }
    if (phase_ == Phase::Prologue) {
        if (!prologueMode_) {
            Fail("no sql_mode set by the prologue: the server's own mode would decide how the file reads");
            return false;
        }
        // Taken once, at the end of the prologue, and then compared at every later boundary.
        sectionQuoting_ = reader_.Quoting();
    }
    if (!AtBoundary(line, "a section"))
        return false;
    // DROP TABLE starts a table's section as well as a view's placeholder. The kind stays open
    // until a comment or a later statement decides it.
    bool undecided = mayBeView;
    if (comment_) {
        bool fits = (comment_->kind == Comment::Kind::Sequence && kind == DumpSection::Kind::Sequence) ||
                    (comment_->kind == Comment::Kind::Table && kind == DumpSection::Kind::Table) ||
                    (comment_->kind == Comment::Kind::View && kind == DumpSection::Kind::View) ||
                    (comment_->kind == Comment::Kind::View && mayBeView);
        if (fits && comment_->kind == Comment::Kind::View) {
            kind = DumpSection::Kind::View;
            undecided = false;
        }
        // Found by a statement without a name: the comment names it.
        if (fits && name.empty())
            name = comment_->name;
        // A comment and statements that disagree mean that the file was put together in some other
        // way, so its sections cannot be told from their comments.
        if (!fits || comment_->name != name) {
            Fail("a section whose statements name another object than its comment (`" + comment_->name +
                 "`, `" + name + "`)" + At(line));
            return false;
        }
        comment_.reset();
    }
    // An empty name cannot be checked yet; Create does it when the name is known.
    if (!name.empty() && NameTaken(name, kind)) {
        Fail("a second section for `" + name + "`");
        return false;
    }
    if (phase_ == Phase::Prologue)
        layout_.prologueLength = candidate_.offset;
    else if (!CloseSection(candidate_.offset, candidate_.line))
        return false;
    // Only now may the state be reset: CloseSection above still reads created_, triggerBlock_,
    // part_ and rows_ of the section before.
    phase_ = Phase::Sections;
    part_ = Part::Structure;
    created_ = false;
    undecided_ = undecided;
    triggerBlock_ = false;
    rows_ = Rows::Unknown;
    // The length is not set here. CloseSection fills it in, and until then 0 tells the other
    // methods that the section is open.
    DumpSection section;
    section.kind = kind;
    section.name = name;
    section.offset = candidate_.offset;
    section.firstLine = candidate_.line;
    layout_.sections.push_back(std::move(section));
    return true;
}

bool DumpScanner::StartPart(Part part, std::uint64_t line) {
    // Past the structure there is nothing to check or store. The data offset belongs to the first
    // data or trigger statement, so triggers after rows stay inside the same data part, and in a
    // table without rows it starts at the trigger.
    if (part_ != Part::Structure) {
        part_ = part;
        return true;
    }
    if (!AtBoundary(line, "a table's data"))
        return false;
    // A pending comment must be the data comment of this very table. Having none at all is
    // accepted.
    if (comment_) {
        if (comment_->kind != Comment::Kind::Data || comment_->name != layout_.sections.back().name) {
            Fail("data under another table's comment" + At(comment_->line));
            return false;
        }
        comment_.reset();
    }
    DumpSection& section = layout_.sections.back();
    section.dataOffset = candidate_.offset;
    section.dataFirstLine = candidate_.line;
    part_ = part;
    return true;
}

// Follows the statements of a data part for the places where its rows may be cut.
void DumpScanner::NoteRowCut(bool insert, bool plain, bool headStatement) {
    if (rows_ == Rows::Unknown)
        return;
    // rows_ goes from Head to Inserts to After, and Unknown gives up. With a spacing of 1000 and
    // INSERTs at 5000, 5400, 5900 and 6500, cuts fall at 5000 (the first), 5400 (the second
    // always) and 6500, as 5900 is only 500 past the last one. EndRows then adds the end.
    std::vector<LinePoint>& cuts = layout_.sections.back().rowCuts;
    // LOCK TABLES and DISABLE KEYS may stand before the first INSERT and change nothing. Any other
    // statement there moves on to After, and an INSERT that still follows gives up the cuts.
    if (!insert) {
        if (rows_ == Rows::Inserts)
            EndRows(candidate_);
        else if (rows_ == Rows::Head && !headStatement)
            rows_ = Rows::After;
        return;
    }
    if (rows_ == Rows::After || !candidate_.set || !plain) {
        // Rows after the table's closing statements, an INSERT that does not begin its own line, or one
        // that may replace or skip rows, where the order of the rows would decide the result.
        rows_ = Rows::Unknown;
        return;
    }
    // The first statement is a piece of its own: it runs alone, into the empty table.
    if (rows_ == Rows::Head || cuts.size() == 1 || candidate_.offset - cuts.back().offset >= cutSpacing_)
        cuts.push_back({candidate_.offset, candidate_.line});
    rows_ = Rows::Inserts;
}

void DumpScanner::EndRows(const Rest& at) {
    // The statement after the rows has no line of its own, so there is no start of a line where
    // the last piece could end.
    if (!at.set) {
        rows_ = Rows::Unknown; // a statement on the line of the last INSERT
        return;
    }
    // The end goes in as one more cut, so that each piece reaches from one cut to the next.
    layout_.sections.back().rowCuts.push_back({at.offset, at.line});
    rows_ = Rows::After;
}

// Ends the prologue or the last section at the candidate line, by the same rules as StartSection.
// It may directly follow the prologue, as in a dump that has routines but no tables.
bool DumpScanner::StartEpilogue(std::uint64_t line) {
    if (phase_ == Phase::Prologue) {
        if (!prologueMode_) {
            Fail("no sql_mode set by the prologue: the server's own mode would decide how the file reads");
            return false;
        }
        sectionQuoting_ = reader_.Quoting();
    }
    if (!AtBoundary(line, "the routines"))
        return false;
    // A comment that announced a table, a view, a sequence or data is still waiting, so its
    // statements are missing. A database comment may stand before the epilogue.
    if (comment_) {
        if (comment_->kind != Comment::Kind::Epilogue && comment_->kind != Comment::Kind::Database) {
            Fail("a section comment without its statements" + At(comment_->line));
            return false;
        }
        comment_.reset();
    }
    if (phase_ == Phase::Prologue)
        layout_.prologueLength = candidate_.offset;
    else if (!CloseSection(candidate_.offset, candidate_.line))
        return false;
    phase_ = Phase::Epilogue;
    layout_.epilogueOffset = candidate_.offset;
    layout_.epilogueFirstLine = candidate_.line;
    return true;
}

void DumpScanner::Statement(const ClientStatement& statement) {
    // Normalized under the quoting in force at this statement, since a wrong guess about
    // backslashes could join or split its strings.
    std::string text = Normalized(statement.text, reader_.Quoting());
    if (firstStatement_ && text.starts_with(kSandbox)) {
        // The sandbox line of newer dump programs, a command to the client, leaves its comment in the first
        // statement.
        text.erase(0, kSandbox.size());
        if (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
    }
    firstStatement_ = false;
    // The dump of named databases selects its database again right before the final views: that USE is one
    // of its own statements too.
    if (repeatedUse_ > 0 && repeatedUse_ == mentions_.size() &&
        text.starts_with("/*!50001 DROP VIEW IF EXISTS "))
        mentions_[repeatedUse_ - 1].head = true;
    // repeatedUse_ is an index plus one, with 0 for none. Clearing it here means that the DROP
    // VIEW has to be the very next statement; Layout may set it again below.
    repeatedUse_ = 0;
    // Runs before Layout, which recognises a database statement by finding its offset in the last
    // mention.
    Databases(statement, text);
    for (std::string& database : ReadTriggerHead(text).databases)
        if (std::find(qualifiers_.begin(), qualifiers_.end(), database) == qualifiers_.end())
            qualifiers_.push_back(std::move(database));
    // The counting and the databases above go on after a problem; only the layout stops. A file
    // that is not recognised thus still has its row counts.
    CountRows(statement, text);
    if (layout_.problem.empty())
        Layout(statement, text);
    // The lines above this statement are used up. The next line that is not blank becomes the new
    // candidate.
    candidate_ = {};
}

void DumpScanner::CountRows(const ClientStatement& statement, std::string_view text) {
    bool columns = false;
    std::optional<std::string> table = InsertTable(text, columns);
    if (!table)
        return;
    // The column list counts as a group like the rows. INSERT INTO `t` (`a`,`b`) VALUES
    // (1,2),(3,4) has three groups and two rows.
    std::uint64_t rows = statement.groups - (columns && statement.groups > 0 ? 1 : 0);
    // Searches from the end, where the table being filled normally is. Rows of a table without a
    // section are added to rowsOutsideSections.
    for (auto section = layout_.sections.rbegin(); section != layout_.sections.rend(); ++section)
        if (section->kind == DumpSection::Kind::Table && section->name == *table) {
            section->rows += rows;
            return;
        }
    layout_.rowsOutsideSections += rows;
}

void DumpScanner::Databases(const ClientStatement& statement, std::string_view text) {
    Words words(text);
    // The server runs what a version comment holds; one it would skip is counted as well.
    if (words.Eat("/*!") || words.Eat("/*M!")) {
        std::string_view rest = words.Rest();
        size_t digits = rest.find_first_not_of("0123456789");
        words = Words(rest.substr(digits == std::string_view::npos ? rest.size() : digits));
        words.Blank();
    }
    bool allowed = true;
    std::optional<std::string> name;
    if (words.Keyword("CREATE")) {
        if (words.Keyword("OR"))
            words.Keyword("REPLACE");
        if (!words.Keyword("DATABASE") && !words.Keyword("SCHEMA"))
            return;
        // The dump program writes these words in a version comment of their own; the plain
        // spelling is read as well. Either way the name comes next.
        if (!words.Eat("/*!32312 IF NOT EXISTS*/ ") && words.Keyword("IF")) {
            words.Keyword("NOT");
            words.Keyword("EXISTS");
        }
        name = words.AnyName();
    } else if (words.Keyword("DROP")) {
        if (!words.Keyword("DATABASE") && !words.Keyword("SCHEMA"))
            return;
        if (words.Keyword("IF"))
            words.Keyword("EXISTS");
        name = words.AnyName();
    } else if (words.Keyword("ALTER")) {
        if (!words.Keyword("DATABASE") && !words.Keyword("SCHEMA"))
            return;
        // Without a name it is the current database's.
        if (words.Rest().starts_with("`") || words.Rest().starts_with("\"")) {
            name = words.AnyName();
            // An ALTER changes the database's own settings, so the statement cannot simply be left
            // out. Finish reports it as a problem.
            allowed = false;
        } else {
            return;
        }
    } else if (words.Keyword("USE")) {
        name = words.AnyName();
    } else {
        return;
    }
    Mention mention;
    mention.name = name.value_or("");
    mention.offset = statement.offset;
    mention.end = statement.end;
    mention.firstLine = statement.firstLine;
    mention.lastLine = statement.lastLine;
    // True for statements before the first section. Statement corrects it for the USE repeated
    // right before the final views.
    mention.head = phase_ == Phase::Prologue;
    // A statement whose name cannot be read is still recorded, with an empty name and not allowed,
    // so that it leads to a problem and is not overlooked.
    mention.allowed = allowed && name.has_value();
    mentions_.push_back(mention);
}

// The CREATE of the open section, which names a section found by its statements alone.
void DumpScanner::Create(const std::string& name, std::uint64_t line) {
    DumpSection& section = layout_.sections.back();
    // The duplicate check that StartSection had to skip for want of a name.
    if (section.name.empty()) {
        if (NameTaken(name, section.kind)) {
            Fail("a second section for `" + name + "`");
            return;
        }
        section.name = name;
    }
    if (name != section.name) {
        Fail("a statement of `" + name + "` in the section of `" + section.name + "`" + At(line));
        return;
    }
    created_ = true;
    // A CREATE settles the kind as well, so a later DROP VIEW can no longer turn this section into
    // a view.
    undecided_ = false;
}

// Checks one statement against the place reached and moves that place on. The epilogue is handled
// first, as it accepts nearly everything; after that each kind states which phase, section kind
// and part it needs, and whatever does not fit becomes the problem.
void DumpScanner::Layout(const ClientStatement& statement, std::string_view text) {
    const std::uint64_t line = candidate_.set ? candidate_.line : statement.firstLine;
    Parsed parsed = Classify(text);
    auto unknown = [&] {
        Fail("a statement the dump program does not write here" + At(line) + ": " +
             std::string(text.substr(0, 60)));
    };
    auto sameName = [&] {
        if (parsed.name != layout_.sections.back().name) {
            Fail("a statement of `" + parsed.name + "` in the section of `" + layout_.sections.back().name +
                 "`" + At(line));
            return false;
        }
        return true;
    };
    bool inSection = phase_ == Phase::Sections;
    // The table outside a section is only a filler; every test on it also asks whether a section
    // is open.
    DumpSection::Kind current = inSection ? layout_.sections.back().kind : DumpSection::Kind::Table;
    // A section has been opened by its first statement, but its CREATE has not come yet.
    bool awaiting = inSection && part_ == Part::Structure && !created_;

    if (phase_ == Phase::Epilogue) {
        switch (parsed.kind) {
        case Kind::DropSequence:
        case Kind::CreateSequence:
        case Kind::DropTable:
        case Kind::CreateTable:
        case Kind::Insert:
            Fail("a table after the routines" + At(line));
            return;
        case Kind::BlockOpen:
            routineBlock_ = true;
            return;
        case Kind::BlockClose:
            routineBlock_ = false;
            return;
        case Kind::Unknown:
            break;
        default:
            return;
        }
        // The dump of named databases selects its database again before the final views.
        if (text.starts_with("USE ") && !mentions_.empty() && mentions_.back().offset == statement.offset) {
            // The count is the index of that mention plus one. If the next statement is the DROP
            // VIEW and nothing was added since, Statement marks the mention as belonging to the
            // head.
            repeatedUse_ = mentions_.size();
            return;
        }
        unknown();
        return;
    }

    switch (parsed.kind) {
    case Kind::Session:
        if (phase_ != Phase::Prologue) {
            unknown();
            return;
        }
        // Without this setting neither a section nor the epilogue may start.
        if (IsSqlModeSetting(text))
            prologueMode_ = true;
        if (text == kForeignChecksOff)
            foreignChecksOff_ = true;
        return;
    case Kind::DropSequence:
        StartSection(DumpSection::Kind::Sequence, parsed.name, line);
        return;
    case Kind::CreateSequence:
        // With DROP SEQUENCE in front the section is open already. In a dump without DROP
        // statements the CREATE opens it.
        if (awaiting && current == DumpSection::Kind::Sequence) {
            if (sameName())
                created_ = true;
            return;
        }
        if (StartSection(DumpSection::Kind::Sequence, parsed.name, line))
            created_ = true;
        return;
    case Kind::SetValue:
        if (!inSection || current != DumpSection::Kind::Sequence || !created_) {
            unknown();
            return;
        }
        sameName();
        return;
    case Kind::DropTable:
        StartSection(DumpSection::Kind::Table, parsed.name, line, true);
        return;
    case Kind::DropView:
        // After DROP TABLE the section is a view's placeholder; anywhere else it begins the final views.
        if (awaiting && (undecided_ || current == DumpSection::Kind::View)) {
            if (sameName()) {
                layout_.sections.back().kind = DumpSection::Kind::View;
                undecided_ = false;
            }
            return;
        }
        StartEpilogue(line);
        return;
    case Kind::SaveClient:
        // These settings with their version comment belong to a table. A view's placeholder uses
        // the same ones without it, so the kind is decided.
        if (awaiting && current == DumpSection::Kind::Table) {
            undecided_ = false;
            return;
        }
        // A section found by its statements alone takes its name from the CREATE TABLE that follows.
        StartSection(DumpSection::Kind::Table, "", line);
        return;
    case Kind::SetClient:
        if (!awaiting || current != DumpSection::Kind::Table)
            unknown();
        return;
    case Kind::CreateTable:
        // Either the section is waiting for this statement, possibly without a name yet, or the
        // CREATE itself opens one.
        if (awaiting && current == DumpSection::Kind::Table)
            Create(parsed.name, line);
        else if (StartSection(DumpSection::Kind::Table, parsed.name, line))
            created_ = true;
        // Cuts are considered only for a table that passes all of this. An incomplete text might
        // lack the index or option that forbids them. If rows_ stays Unknown, NoteRowCut ignores
        // the rest of the section.
        if (foreignChecksOff_ && statement.textComplete && TakesRowsFromManySessions(text, reader_.Quoting()))
            rows_ = Rows::Head;
        return;
    case Kind::RestoreClient:
        // The character set is put back right after the CREATE, before any data.
        if (!inSection || current != DumpSection::Kind::Table || !created_ || part_ != Part::Structure)
            unknown();
        return;
    case Kind::LockTables:
    case Kind::DisableKeys:
    case Kind::Insert:
    case Kind::EnableKeys:
    case Kind::UnlockTables:
    case Kind::Autocommit:
    case Kind::Commit: {
        if (!inSection || current != DumpSection::Kind::Table || !created_) {
            Fail(inSection || parsed.name.empty()
                     ? "data outside its section" + At(line)
                     : "data for table `" + parsed.name + "` outside its section" + At(line));
            return;
        }
        // Rows inserted once a trigger exists would fire it, so a table's data has to come before
        // its triggers.
        if (part_ == Part::Triggers) {
            Fail("data after the table's triggers" + At(line));
            return;
        }
        if (!parsed.name.empty() && !sameName())
            return;
        // Remembered for the whole file: Finish then drops the cuts of all tables.
        if (parsed.kind == Kind::Autocommit)
            autocommitOff_ = true;
        // StartPart comes first because it sets where the data begins. LOCK TABLES thus lies
        // inside the data part but before the first cut.
        if (StartPart(Part::Data, line))
            NoteRowCut(parsed.kind == Kind::Insert, IsPlainInsert(text),
                       parsed.kind == Kind::LockTables || parsed.kind == Kind::DisableKeys);
        return;
    }
    case Kind::BlockOpen:
    case Kind::BlockSetting:
    case Kind::BlockClose:
    case Kind::SavedSqlMode:
    case Kind::CreateTrigger: {
        if (parsed.kind == Kind::SavedSqlMode && !triggerBlock_) {
            // Outside a trigger's settings it begins the routines.
            StartEpilogue(line);
            return;
        }
        if (!inSection || current != DumpSection::Kind::Table || !created_) {
            unknown();
            return;
        }
        if (parsed.kind == Kind::BlockOpen) {
            // A second opening before the first block was closed would overwrite the saved
            // settings.
            if (triggerBlock_) {
                unknown();
                return;
            }
            // NoteRowCut does not see the statements of triggers, so rows that run directly into a
            // trigger are ended here.
            if (rows_ == Rows::Inserts)
                EndRows(candidate_);
            if (!StartPart(Part::Triggers, line))
                return;
            triggerBlock_ = true;
            return;
        }
        if (!triggerBlock_) {
            unknown();
            return;
        }
        if (parsed.kind == Kind::BlockClose)
            triggerBlock_ = false;
        // The name is the table the trigger is on, not the trigger's own.
        if (parsed.kind == Kind::CreateTrigger && parsed.name != layout_.sections.back().name)
            Fail("a trigger of `" + parsed.name + "` in the section of `" + layout_.sections.back().name +
                 "`" + At(line));
        return;
    }
    case Kind::ViewSaveClient:
        if (awaiting && undecided_) {
            // DROP TABLE then the view's own settings: a placeholder without its DROP VIEW.
            layout_.sections.back().kind = DumpSection::Kind::View;
            undecided_ = false;
            return;
        }
        if (awaiting && current == DumpSection::Kind::View)
            return;
        // No DROP came before, so the name is still unknown until the placeholder's CREATE.
        StartSection(DumpSection::Kind::View, "", line);
        return;
    case Kind::ViewSetClient:
        if (!awaiting || current != DumpSection::Kind::View)
            unknown();
        return;
    case Kind::CreatePlaceholder:
        // The placeholder decides an open kind: what DROP TABLE began becomes a view.
        if (awaiting && (current == DumpSection::Kind::View || undecided_)) {
            layout_.sections.back().kind = DumpSection::Kind::View;
            Create(parsed.name, line);
            return;
        }
        if (StartSection(DumpSection::Kind::View, parsed.name, line))
            created_ = true;
        return;
    case Kind::ViewRestoreClient:
        if (!inSection || current != DumpSection::Kind::View || !created_)
            unknown();
        return;
    case Kind::Epilogue:
    case Kind::Routine:
        // A routine may follow the sections but not the prologue directly, whereas the statements
        // of kind Epilogue may follow either.
        if (parsed.kind == Kind::Epilogue || phase_ == Phase::Sections) {
            if (StartEpilogue(line) && parsed.kind == Kind::Routine &&
                text.starts_with("/*!50003 SET @saved_cs_client"))
                routineBlock_ = true;
            return;
        }
        unknown();
        return;
    case Kind::Unknown:
        break;
    }
    // The database statements of a dump of named databases stand in its prologue.
    if (phase_ == Phase::Prologue && !mentions_.empty() && mentions_.back().offset == statement.offset &&
        mentions_.back().allowed) {
        // The comment has found its statement. Left pending, it would clash with the first
        // section's name.
        if (comment_ && comment_->kind == Comment::Kind::Database)
            comment_.reset();
        return;
    }
    // The same database selected again before the final views.
    if (phase_ == Phase::Sections && text.starts_with("USE ") && !mentions_.empty() &&
        mentions_.back().offset == statement.offset && StartEpilogue(line)) {
        repeatedUse_ = mentions_.size();
        return;
    }
    unknown();
}

DumpLayout DumpScanner::Finish() {
    // Asked before the reader is finished, so that it tells the state in which the last byte left
    // it.
    bool inside = !reader_.AtRest() || reader_.Stopped();
    reader_.Finish();
    layout_.size = reader_.Offset();
    layout_.lines = reader_.Line();
    // The order of these checks matters, since Fail keeps the first message: a stop or an
    // unfinished statement explains more than the missing sections that result from it.
    if (reader_.Stopped())
        Fail("the client stops reading" + At(reader_.StoppedAtLine()) + " (a NUL byte or a quit command)");
    if (!reader_.Unmodelled().empty())
        Fail(reader_.Unmodelled());
    if (inside) {
        layout_.completed = false;
        Fail("the file ends inside a statement, a string or a comment");
    }
    if (comment_)
        Fail("a section comment without its statements" + At(comment_->line));
    // A file that ends in the prologue has no sections, and one that ends in its sections lacks
    // its closing settings. Only a file that reached the epilogue can be recognised.
    if (phase_ == Phase::Prologue && layout_.problem.empty())
        Fail(prologueMode_ ? "no table sections" : "not a dump: no dump program's prologue");
    else if (phase_ == Phase::Sections)
        Fail("no routines or closing settings after the tables");
    layout_.recognised = layout_.problem.empty();
    // A session that turned autocommit off keeps it off for whatever its client is sent next: rows dealt
    // to that client would wait for another table's commit, or be rolled back when the client ends.
    if (autocommitOff_ || !layout_.recognised)
        for (DumpSection& section : layout_.sections)
            section.rowCuts.clear();
    if (!layout_.recognised && phase_ == Phase::Sections && !layout_.sections.empty() &&
        layout_.sections.back().length == 0) {
        // The last section of a layout not recognised runs to the end, for a report.
        DumpSection& last = layout_.sections.back();
        // With no data offset inside the section, its data part is taken as empty and placed at
        // the end of the file.
        last.length = layout_.size - last.offset;
        if (last.dataOffset < last.offset)
            last.dataOffset = layout_.size;
    }

    layout_.qualifyingDatabases = qualifiers_;
    // The databases the file names, and whether they can be left out.
    for (const Mention& mention : mentions_)
        if (std::find(layout_.databases.begin(), layout_.databases.end(), mention.name) ==
            layout_.databases.end())
            layout_.databases.push_back(mention.name);
    // The problems are looked for in this order and the first one is kept: a client command, more
    // than one database, then a statement that is not allowed or stands after the head.
    if (!commandProblem_.empty()) {
        layout_.databaseProblem = commandProblem_;
    } else if (layout_.databases.size() > 1) {
        std::string names;
        for (const std::string& name : layout_.databases)
            names += (names.empty() ? "`" : ", `") + name + "`";
        layout_.databaseProblem = "more than one database: " + names;
    } else if (!layout_.databases.empty()) {
        for (const Mention& mention : mentions_) {
            if (!mention.allowed)
                layout_.databaseProblem =
                    "a statement that changes the database `" + mention.name + "`" + At(mention.firstLine);
            else if (!mention.head)
                layout_.databaseProblem = "a database statement after the head" + At(mention.firstLine);
            if (!layout_.databaseProblem.empty())
                break;
        }
        if (layout_.databaseProblem.empty())
            for (const Mention& mention : mentions_)
                layout_.ownDatabaseStatements.push_back(
                    ByteRange{mention.offset, mention.end - mention.offset, mention.firstLine,
                              mention.lastLine - mention.firstLine});
    }
    // Moves the result out, so a scanner can be finished only once.
    return std::move(layout_);
}

// For a dump that is in memory as a whole; the views handed on must stay valid until the result is
// returned.
DumpLayout ScanDump(std::string_view dump, std::uint64_t cutSpacing) {
    DumpScanner scanner(cutSpacing);
    scanner.Feed(dump);
    return scanner.Finish();
}

// Views, whose placeholders may be created as tables, and sequences are not counted.
std::size_t DumpLayout::Tables() const {
    return static_cast<std::size_t>(std::count_if(sections.begin(), sections.end(), [](const DumpSection& s) {
        return s.kind == DumpSection::Kind::Table;
    }));
}

namespace {

// Compared as the whole first line. If the format changes and this does not, old texts will be
// read by the new rules.
constexpr std::string_view kLayoutMagic = "tidewell dump layout 1";

// Names and messages may hold any byte: blanks, line ends, '%' and control bytes are written as %XX.
std::string EscapeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // As a signed char, a byte of a UTF-8 name could be negative and would pass for a control
        // byte. As unsigned it stays as it is, and "a b%" becomes "a%20b%25".
        auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == '%' || byte == 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Both digits must be there: "%2" at the end of the text is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // In "%2g" the conversion stops after one digit, which the end pointer shows.
        if (error != std::errc() || end != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// ReadLayoutText knows the same three words; a new kind has to be added in both places.
std::string_view KindName(DumpSection::Kind kind) {
    switch (kind) {
    case DumpSection::Kind::Sequence:
        return "sequence";
    case DumpSection::Kind::View:
        return "view";
    case DumpSection::Kind::Table:
        break;
    }
    return "table";
}

// Reads the blank-separated fields of one line, numbers first.
class FieldReader {
public:
    explicit FieldReader(std::string_view line) : rest_(line) {}
    std::optional<std::string_view> Word() {
        if (rest_.empty())
            return std::nullopt;
        // Exactly one blank separates two fields. A second one gives an empty word, which Number
        // refuses.
        size_t blank = rest_.find(' ');
        std::string_view word = rest_.substr(0, blank);
        rest_ = blank == std::string_view::npos ? std::string_view() : rest_.substr(blank + 1);
        return word;
    }
    bool Number(std::uint64_t& value) {
        std::optional<std::string_view> word = Word();
        if (!word || word->empty())
            return false;
        auto [end, error] = std::from_chars(word->data(), word->data() + word->size(), value);
        // The word must be a number to its last character: "12x" fails, and so does a value too
        // large for 64 bits.
        return error == std::errc() && end == word->data() + word->size();
    }
    // The rest of the line, one escaped field.
    std::optional<std::string> Text() {
        // A blank cannot come from EscapeField, so one here means an extra field. An empty rest is
        // a valid empty text, as for a layout without a problem.
        std::string_view text = rest_;
        rest_ = {};
        if (text.find(' ') != std::string_view::npos)
            return std::nullopt;
        return UnescapeField(text);
    }
    bool AtEnd() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

} // namespace

// Writes one line for each value or list entry, with a key first. The order matters to the reader:
// the size must come before the sections that are checked against it, and cuts directly after
// their section.
std::string LayoutText(const DumpLayout& layout) {
    auto n = [](std::uint64_t value) { return std::to_string(value); };
    std::string text(kLayoutMagic);
    text += '\n';
    text += "recognised " + n(layout.recognised ? 1 : 0) + "\n";
    text += "problem " + EscapeField(layout.problem) + "\n";
    text += "size " + n(layout.size) + "\n";
    text += "lines " + n(layout.lines) + "\n";
    text += "prologue " + n(layout.prologueLength) + "\n";
    text += "epilogue " + n(layout.epilogueOffset) + " " + n(layout.epilogueFirstLine) + "\n";
    text += "completed " + n(layout.completed ? 1 : 0) + "\n";
    text += "other-rows " + n(layout.rowsOutsideSections) + "\n";
    for (const std::string& database : layout.databases)
        text += "database " + EscapeField(database) + "\n";
    for (const ByteRange& range : layout.ownDatabaseStatements)
        text += "own " + n(range.offset) + " " + n(range.length) + " " + n(range.firstLine) + " " +
                n(range.lines) + "\n";
    text += "database-problem " + EscapeField(layout.databaseProblem) + "\n";
    for (const std::string& database : layout.qualifyingDatabases)
        text += "qualifier " + EscapeField(database) + "\n";
    for (const DumpSection& section : layout.sections) {
        text += "section " + std::string(KindName(section.kind)) + " " + n(section.offset) + " " +
                n(section.length) + " " + n(section.firstLine) + " " + n(section.dataOffset) + " " +
                n(section.dataFirstLine) + " " + n(section.rows) + " " + EscapeField(section.name) + "\n";
        if (!section.rowCuts.empty()) {
            // The number of cuts comes first, so that the reader notices when some are missing.
            text += "cuts " + n(section.rowCuts.size());
            for (const LinePoint& cut : section.rowCuts)
                text += " " + n(cut.offset) + " " + n(cut.line);
            text += "\n";
        }
    }
    text += "end\n";
    return text;
}

std::optional<DumpLayout> ReadLayoutText(std::string_view text) {
    DumpLayout layout;
    bool ended = false;
    bool first = true;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        if (newline == std::string_view::npos)
            return std::nullopt; // cut short
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        // Nothing may follow the end line, not even an empty line.
        if (ended)
            return std::nullopt;
        if (first) {
            if (line != kLayoutMagic)
                return std::nullopt;
            first = false;
            continue;
        }
        FieldReader fields(line);
        std::optional<std::string_view> key = fields.Word();
        if (!key)
            return std::nullopt;
        std::uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        bool ok = true;
        if (*key == "end") {
            ended = true;
        } else if (*key == "recognised" || *key == "completed") {
            // Flags are written as 0 or 1, and other numbers are refused.
            ok = fields.Number(a) && a <= 1;
            (*key == "recognised" ? layout.recognised : layout.completed) = a == 1;
        } else if (*key == "problem" || *key == "database-problem" || *key == "database" ||
                   *key == "qualifier") {
            std::optional<std::string> value = fields.Text();
            ok = value.has_value();
            if (ok && *key == "qualifier")
                layout.qualifyingDatabases.push_back(std::move(*value));
            else if (ok && *key == "problem")
                layout.problem = std::move(*value);
            else if (ok && *key == "database-problem")
                layout.databaseProblem = std::move(*value);
            else if (ok)
                layout.databases.push_back(std::move(*value));
        } else if (*key == "other-rows") {
            ok = fields.Number(layout.rowsOutsideSections);
        } else if (*key == "size") {
            ok = fields.Number(layout.size);
        } else if (*key == "lines") {
            ok = fields.Number(layout.lines);
        } else if (*key == "prologue") {
            ok = fields.Number(layout.prologueLength);
        } else if (*key == "epilogue") {
            ok = fields.Number(layout.epilogueOffset) && fields.Number(layout.epilogueFirstLine);
        } else if (*key == "own") {
            ok = fields.Number(a) && fields.Number(b) && fields.Number(c) && fields.Number(d);
            // Stored even when a number was bad; the check at the end of the loop then drops the
            // whole layout.
            layout.ownDatabaseStatements.push_back(ByteRange{a, b, c, d});
        } else if (*key == "section") {
            std::optional<std::string_view> kind = fields.Word();
            DumpSection section;
            // The same order as in LayoutText: offset, length, first line, data offset, first data
            // line, rows. The name stands last because Text takes all that is left.
            ok = kind && fields.Number(a) && fields.Number(b) && fields.Number(c) && fields.Number(d) &&
                 fields.Number(e) && fields.Number(f);
            std::optional<std::string> name = ok ? fields.Text() : std::nullopt;
            ok = ok && name;
            if (ok) {
                if (*kind == "sequence")
                    section.kind = DumpSection::Kind::Sequence;
                else if (*kind == "view")
                    section.kind = DumpSection::Kind::View;
                else if (*kind != "table")
                    ok = false;
                // The bounds test further down also guards the sum itself: an offset of 10 with a
                // length of 2^64 - 1 adds up to 9, which is below the offset and so refused.
                section.offset = a;
                section.length = b;
                section.firstLine = c;
                section.dataOffset = d;
                section.dataFirstLine = e;
                section.rows = f;
                section.name = std::move(*name);
                // A section lies inside the file and its data inside the section.
                ok = ok && a + b >= a && a + b <= layout.size && d >= a && d <= a + b;
                layout.sections.push_back(std::move(section));
            }
        } else if (*key == "cuts") {
            // The cuts of the section before, ascending, inside its data part.
            ok = !layout.sections.empty() && layout.sections.back().rowCuts.empty() && fields.Number(a) &&
                 a >= 2 && a <= line.size();
            // The count cannot exceed the length of its own line, so a wrong number is refused
            // before the loop. The pointer is null only when ok is false, and then the loop does
            // not run.
            DumpSection* section = ok ? &layout.sections.back() : nullptr;
            LinePoint last{ok ? section->dataOffset : 0, 0};
            for (std::uint64_t i = 0; ok && i < a; ++i) {
                LinePoint cut;
                // The first cut is compared with the start of the data part and each later one
                // with the cut before it. Equal positions pass, going backwards does not.
                ok = fields.Number(cut.offset) && fields.Number(cut.line) && cut.offset >= last.offset &&
                     cut.line >= last.line && cut.offset <= section->offset + section->length;
                section->rowCuts.push_back(cut);
                last = cut;
            }
        } else {
            // An unknown key makes the whole text unreadable and is not skipped.
            return std::nullopt;
        }
        // Fields left over on a line count as an error, just like missing ones.
        if (!ok || !fields.AtEnd())
            return std::nullopt;
    }
    // A text cut off exactly between two lines looks whole up to here; only the missing end line
    // gives it away.
    if (!ended)
        return std::nullopt;
    return layout;
}

} // namespace tidewell
