// The command line and the test address: pure composition from the parts, the procedures
// URL文字列組み立て, アドレス部品クリア and ドメイン名取り込み, and the confirmation every command
// asks before it runs.
#pragma once

#include <QString>

class frmフォルダビュア;

// The seven parts of the command line, in their order on the line.
struct CommandLineParts {
    QString cmdPrefix;   // command word with its trailing blank
    QString hostPart;    // host label with its trailing dot
    QString domainPart;  // typed domain or IP address, verbatim
    QString attrPart;    // attribute with its leading dot
    QString countryPart; // country code with its leading dot
    QString const1Label; // ExecWB command constant label, "-…"
    QString const2Label; // ExecWB execution option label, "-…"
};

// The parts joined as they are, with no separator of our own.
QString composeCommandLine(const CommandLineParts &parts);
// The address under test: host, domain, attribute and country parts joined.
QString composeTestAddress(const QString &hostPart, const QString &domainPart, const QString &attrPart,
                           const QString &countryPart);
// The question that confirms a command: the line followed by "でよろしいですか？".
QString confirmationText(const QString &commandLine);

// The parts and the test address as the shared record holds them now.
CommandLineParts currentCommandLineParts();
QString currentTestAddress();

// Asks the confirmation of a command line (OK and Cancel, question icon), stores the
// answer in intAnswer and returns it.
int askCommandConfirmation(frmフォルダビュア &w, const QString &commandLine);

// Composes the command line from the shared record and writes it into txtURL.
void URL文字列組み立て(frmフォルダビュア &w);
// Empties the host, domain, attribute and country parts and both report descriptions;
// neither recomposes the line nor touches any selector.
void アドレス部品クリア();
// strDomainPart := the domain selector's text, verbatim (on a key release, on focus loss
// and at the start of a connection test).
void ドメイン名取り込み(frmフォルダビュア &w);
