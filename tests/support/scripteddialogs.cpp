#include "scripteddialogs.h"

#include <QDebug>

ScriptedDialogs::ScriptedDialogs() {
    Dialogs::install(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    Dialogs::install(nullptr);
}

void ScriptedDialogs::answerButton(QMessageBox::StandardButton button) {
    m_answers.enqueue({Answer::Button, int(button)});
}

void ScriptedDialogs::answerFiles(const QStringList& files) {
    m_answers.enqueue({Answer::Files, files});
}

void ScriptedDialogs::cancelFiles() {
    m_answers.enqueue({Answer::Files, QStringList(), false});
}

void ScriptedDialogs::answerText(const QString& text, bool ok) {
    m_answers.enqueue({Answer::Text, text, ok});
}

const QList<ScriptedDialogs::Shown>& ScriptedDialogs::shown() const {
    return m_shown;
}

QStringList ScriptedDialogs::texts() const {
    QStringList result;
    for (const Shown& s : m_shown)
        result << s.text;
    return result;
}

QStringList ScriptedDialogs::kinds() const {
    QStringList result;
    for (const Shown& s : m_shown)
        result << s.kind;
    return result;
}

QStringList ScriptedDialogs::boxes() const {
    QStringList result;
    for (const Shown& s : m_shown)
        result << box(s.kind, s.title, s.text);
    return result;
}

const QList<FileDialogRequest>& ScriptedDialogs::fileRequests() const {
    return m_fileRequests;
}

const QStringList& ScriptedDialogs::unanswered() const {
    return m_unanswered;
}

int ScriptedDialogs::pendingAnswers() const {
    return m_answers.size();
}

void ScriptedDialogs::clear() {
    m_answers.clear();
    m_shown.clear();
    m_fileRequests.clear();
    m_unanswered.clear();
}

bool ScriptedDialogs::takeAnswer(Answer::Kind kind, const QString& what, Answer* answer) {
    if (m_answers.isEmpty() || m_answers.head().kind != kind) {
        m_unanswered << what;
        qWarning().noquote() << "No scripted answer for:" << what;
        return false;
    }
    *answer = m_answers.dequeue();
    return true;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton) {
    static const QHash<int, QString> names = {{QMessageBox::Information, QStringLiteral("information")},
                                              {QMessageBox::Warning, QStringLiteral("warning")},
                                              {QMessageBox::Critical, QStringLiteral("critical")},
                                              {QMessageBox::Question, QStringLiteral("question")},
                                              {QMessageBox::NoIcon, QStringLiteral("message")}};
    m_shown << Shown{names.value(icon), title, text};
    if (buttons == QMessageBox::Ok)
        return QMessageBox::Ok;
    Answer answer;
    if (!takeAnswer(Answer::Button, text, &answer))
        return QMessageBox::No;
    return static_cast<QMessageBox::StandardButton>(answer.value.toInt());
}

std::optional<QStringList> ScriptedDialogs::chooseFiles(QWidget*, const FileDialogRequest& request) {
    m_shown << Shown{QStringLiteral("file"), request.caption, request.directory};
    m_fileRequests << request;
    Answer answer;
    if (!takeAnswer(Answer::Files, QStringLiteral("file dialog"), &answer) || !answer.ok)
        return std::nullopt;
    return answer.value.toStringList();
}

QString ScriptedDialogs::getText(QWidget*, const QString& title, const QString& label, QLineEdit::EchoMode,
                                 const QString&, bool* ok) {
    m_shown << Shown{QStringLiteral("text"), title, label};
    Answer answer;
    const bool answered = takeAnswer(Answer::Text, label, &answer);
    if (ok)
        *ok = answered && answer.ok;
    return answered ? answer.value.toString() : QString();
}

QString box(const QString& kind, const QString& title, const QString& text) {
    return kind + QStringLiteral(" | ") + title + QStringLiteral(" | ") + text;
}
