#pragma once
// quarn's texts, each listed once: the printf formats of its messages, the
// lines that show a run's progress and the report's headings. A text that
// names a limit takes it as an argument from quarn_limits.h. The misspellings
// are the tool's own: its output is matched byte for byte.

// The command line.
constexpr char kMsgUsage[] = "use Quarn language_version_ini [check_file_ini]\n";
// What --help adds to the usage line: a line for each argument and option.
constexpr char kMsgHelp[] =
    "  language_version_ini  INI file whose [Quarn] section names the inputs and the language "
    "file\n"
    "  check_file_ini        INI file whose [CheckQuarn] section drives the cross-check of "
    "\"translate\" strings\n"
#ifdef _WIN32
    "  --help, -h, /?        print this help and exit\n"
#else
    "  --help, -h            print this help and exit\n"
#endif
    "  --version             print the program's name and version and exit\n";

// Files: the verb ("open", "create", "write"), the path, and the system's
// reason when there is one.
constexpr char kMsgFileFailure[] = "Can't %s file %s\n";
constexpr char kMsgFileFailureBecause[] = "Can't %s file %s (%s)\n";
// The head of a warning line: the file and the line.
constexpr char kMsgWarningHead[] = "%s(%d) : warning C0000: ";

// The INI files: the key, the section.
constexpr char kMsgValueTooLong[] = "value of '%s' in section [%s] is too long\n";
constexpr char kMsgUnknownKey[] = "unknown key '%s' in section [%s]\n";
constexpr char kMsgNoKey[] = "no '%s' in section [%s]\n";
constexpr char kMsgNoInputKey[] =
    "no 'Input' key in section [%s]: the language file holds only the empty entry\n";
constexpr char kMsgNoExtensionKey[] =
    "no 'Extension' key in section [%s]: no file of the paths is searched\n";
// A Path<n> of the check: the key, the path.
constexpr char kMsgPathMissing[] = "%s '%s' does not exist\n";
constexpr char kMsgPathNoDirectory[] = "%s '%s' is not a directory\n";
// A file that is UTF-16 (the text itself is the core library's).
constexpr char kMsgTextLine[] = "%s\n";

// The compile of the inputs.
constexpr char kMsgProcessing[] = "\nProcessing: '%s'...\n";
// An index file.
constexpr char kMsgInvalidIdentifier[] = "invalid identifier\n";
constexpr char kMsgDuplicatedName[] = "duplicated name %s\n";
// A translation source or an index file: the line's limit.
constexpr char kMsgLineTooLong[] = "line too long (more than %d characters)\n";
// A translation source.
constexpr char kMsgCannotOpenSource[] = "canot open file %s\n";
constexpr char kMsgUnknownConstruction[] = "unknown construction (expected 'item' or 'message'\n";
constexpr char kMsgReadError[] = "read error\n";
constexpr char kMsgNameNotFound[] = "%s not found\n";
constexpr char kMsgBlankAfterItem[] = "extected white space after 'item'\n";
constexpr char kMsgBlankAfterMessage[] = "extected white space after 'message'\n";
constexpr char kMsgBlankAfterFormated[] = "extected white space after 'formated'\n";
constexpr char kMsgExpectedIdentifier[] = "extected identifier\n";
constexpr char kMsgExpectedIdentifierOrFormated[] = "extected identifier or 'formated'\n";
constexpr char kMsgExpectedQuote[] = "extected '\"'\n";
constexpr char kMsgExpectedQuotedString[] = "extected quoted string\n";
constexpr char kMsgExpectedBrace[] = "expected '{'\n";
constexpr char kMsgUnexpectedEnd[] = "unexpected end of file\n";
constexpr char kMsgInvalidTag[] = "invalid tag\n";
// A name: quoted for an item; a message's form differs plain and formated.
constexpr char kMsgItemUndefined[] = "'%s' undefined\n";
constexpr char kMsgItemAlreadyDefined[] = "'%s' already defined\n";
constexpr char kMsgMessageUndefined[] = "%s undefined\n";
constexpr char kMsgFormatedUndefined[] = "%s is undefined\n";

// The cross-check's progress and its counts.
constexpr char kMsgReadingStrings[] = "\nReading strings from source files...\n";
constexpr char kMsgComparingStrings[] = "\nComparing strings...\n";
constexpr char kMsgUnlinkedInSources[] = "...%d unlinked \"translate*\" strings in source files\n";
constexpr char kMsgUnlinkedInTable[] = "...%d unlinked \"translate*\" strings in translate files\n";
// The report's two headings.
constexpr char kMsgSourceHeading[] = "Unlinked \"translate*\" strings in source files:\n";
constexpr char kMsgTableHeading[] = "\nUnlinked \"translate*\" strings in translate files:\n";
