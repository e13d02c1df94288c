// The command line and the test address, URL文字列組み立て, アドレス部品クリア, the domain text copy and the command confirmation.
#include "shell/composition.h"

#include "platform/platform.h"
#include "shell/common_state.h"
#include "shell/main_window.h"

#include <QLineEdit>

QString composeCommandLine(const CommandLineParts &parts)
{
    return parts.cmdPrefix + parts.hostPart + parts.domainPart + parts.attrPart + parts.countryPart +
           parts.const1Label + parts.const2Label;
}

QString composeTestAddress(const QString &hostPart, const QString &domainPart, const QString &attrPart,
                           const QString &countryPart)
{
    return hostPart + domainPart + attrPart + countryPart;
}

QString confirmationText(const QString &commandLine)
{
    return commandLine + QStringLiteral("でよろしいですか？");
}

CommandLineParts currentCommandLineParts()
{
    const CommonState &s = state();
    return {s.strCmdPrefix, s.strHostPart,    s.strDomainPart,  s.strAttrPart,
            s.strCountryPart, s.strConst1Label, s.strConst2Label};
}

QString currentTestAddress()
{
    const CommonState &s = state();
    return composeTestAddress(s.strHostPart, s.strDomainPart, s.strAttrPart, s.strCountryPart);
}

int askCommandConfirmation(frmフォルダビュア &w, const QString &commandLine)
{
    const int answer = platform().messageBox(&w, confirmationText(commandLine),
                                             programTitle(), Buttons::OkCancel,
                                             MessageIcon::Question);
    state().intAnswer = static_cast<std::int16_t>(answer);
    return answer;
}

void URL文字列組み立て(frmフォルダビュア &w)
{
    w.txtURL->setText(composeCommandLine(currentCommandLineParts()));
}

void アドレス部品クリア()
{
    CommonState &s = state();
    s.strHostPart.clear();
    s.strDomainPart.clear();
    s.strAttrPart.clear();
    s.strCountryPart.clear();
    s.strAttrDesc.clear();
    s.strCountryName.clear();
}

void ドメイン名取り込み(frmフォルダビュア &w)
{
    state().strDomainPart = w.ドメイン名選択->text();
}
