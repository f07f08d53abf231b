#include "App/AppModel.h"

#include "Models/NoteDiff.h"
#include "Support/Log.h"
#include "Support/StoredJSON.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The user's edits of prep notes, kept in notes.json.
//
// The file follows noteEdits after every effective change. A notes.json that
// exists but cannot be read is never written over: the edits in it are the
// user's own words. While it stays unreadable new edits live in memory only
// and the user is told; once it reads again its edits are taken back in.
//
// An edit that cannot be written (a full disk) is never dropped: the note
// says it is not saved, the write is tried again every little while, and the
// edits not on disk are kept in a side file (notes.pending.json) whenever it
// can be written, at the latest at quit; the next start takes them back.
// When not even the side file can be written at the end, the edits are
// lost: a quit the user asks for asks first, and whatever ended the app, the
// next start says so.
//
// The files are written on the file queue, one write after another, so that
// an autosave never holds up typing: the main thread only hands over the
// edits as they stand, and appends the one edit it saved to a journal
// (notes.journal) with one write. Once the write has returned the edit is in
// the system's hands, so a kill of the process before the queue wrote
// notes.json loses nothing; the journal is emptied once notes.json holds all
// it holds, and the next start takes back what is left in it. A write still waiting when a newer one is queued is
// skipped (the newer holds all it held), so a later state is never overwritten
// by an earlier one. An edit being written is not "unsaved"; the outcome of
// the newest write decides. Quitting (a termination too) waits for the queued
// writes and writes every later edit at once.

struct AppModel::NoteWrites {
    struct Outcome {
        quint64 seq = 0;
        quint64 epoch = 0;
        // The journal's lines appended when the write was queued.
        quint64 journalMark = 0;
        QMap<QString, NoteEdit> edits;
        bool written = false;
    };
    // The writes that ended, waiting to be taken in on the main thread.
    std::mutex lock;
    std::vector<Outcome> ended;
    // The newest write of notes.json queued.
    std::atomic<quint64> newest{0};
    // Raised when the account's notes are forgotten: writes queued before are dropped.
    std::atomic<quint64> epoch{0};
    // Whether the newest write of the side file held what notes.json lacks.
    std::atomic<bool> sideKept{true};
};

namespace {

void logNotes(const QString &event, const Log::Fields &fields)
{
    Log::shared().write(Log::Level::info, Log::Category::notes, event, std::nullopt, fields);
}

std::mutex probeLock;
std::function<void()> writeProbe;

void runWriteProbe()
{
    std::function<void()> probe;
    {
        std::lock_guard guard(probeLock);
        probe = writeProbe;
    }
    if (probe)
        probe();
}

} // namespace

void AppModel::setNoteWriteProbeForTesting(std::function<void()> probe)
{
    std::lock_guard guard(probeLock);
    writeProbe = std::move(probe);
}

AppModel::NoteWrites &AppModel::noteWrites()
{
    if (!m_noteWrites)
        m_noteWrites = std::make_shared<NoteWrites>();
    return *m_noteWrites;
}

void AppModel::runNoteFileWork(std::function<void()> work)
{
    if (!m_noteWritesNow) {
        queueFileWork(std::move(work));
        return;
    }
    // After what is queued, so the order of the writes holds.
    waitForFileWrites();
    work();
}

void AppModel::waitForNoteWrites()
{
    waitForFileWrites();
    takeNoteWriteOutcomes();
}

bool AppModel::keepNotesNow()
{
    const bool now = m_noteWritesNow;
    m_noteWritesNow = true;
    waitForNoteWrites();
    saveUnsavedNotes();
    m_noteWritesNow = now;
    return m_unsavedNotes.isEmpty() || m_accountTransition || !m_noteWrites || m_noteWrites->sideKept;
}

void AppModel::saveNotesAtQuit()
{
    m_noteWritesNow = true;
    waitForNoteWrites();
    saveUnsavedNotes();
    // An account being wiped keeps none of its edits on purpose.
    const bool lost = !m_unsavedNotes.isEmpty() && !m_accountTransition && m_noteWrites && !m_noteWrites->sideKept;
    const QString marker = QDir(m_deps.supportDirectory).filePath(lostNoteEditsFileName);
    if (lost) {
        Log::shared().write(Log::Level::fault, Log::Category::notes, QStringLiteral("edit.lost"),
                            QStringLiteral("Note edits could not be written before the app ended"),
                            {{QStringLiteral("count"), qlonglong(m_unsavedNotes.size())}});
        // An empty file takes no room on a full disk, only its name.
        QFile file(marker);
        if (file.open(QIODevice::WriteOnly))
            m_noteEditsLostNoted = true;
    } else if (m_noteEditsLostNoted) {
        // An editor's later save found room after all.
        QFile::remove(marker);
        m_noteEditsLostNoted = false;
    }
}

QString AppModel::noteEditsLostText()
{
    return tr("Some note edits couldn't be saved when Quorvanta last ended (the disk may have been full), and are lost.");
}

void AppModel::takeNoteWriteOutcomes()
{
    if (!m_noteWrites)
        return;
    NoteWrites &box = *m_noteWrites;
    std::vector<NoteWrites::Outcome> ended;
    {
        std::lock_guard guard(box.lock);
        ended.swap(box.ended);
    }
    for (NoteWrites::Outcome &outcome : ended) {
        if (outcome.epoch != box.epoch)
            continue;
        if (outcome.written) {
            m_savedNoteEdits = std::move(outcome.edits);
            // notes.json holds every line of the journal: none came after this write's edits.
            if (outcome.journalMark == m_noteJournalAppends)
                clearNoteJournal();
        }
        // Edits of a write still queued are not unsaved: the newest write tells.
        if (outcome.seq == m_noteWriteSeq)
            updateUnsavedNotes();
    }
}

std::map<QString, NoteEdit> AppModel::decodeNoteEdits(const JSONReader &reader)
{
    std::map<QString, NoteEdit> edits;
    const QJsonObject object = reader.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        edits.emplace(it.key(), NoteEdit::fromJSON(JSONReader(it.value(), QStringList(reader.path()) << it.key())));
    return edits;
}

QString AppModel::noteEditsPath() const
{
    return QDir(m_deps.supportDirectory).filePath(noteEditsFileName);
}

void AppModel::loadNoteEdits()
{
    const QDateTime cutoff = m_deps.clock->now().addSecs(-noteEditKeepSeconds);
    const QString path = noteEditsPath();
    std::map<QString, NoteEdit> stored;
    const bool read = StoredJSON::loadWith(path, Log::Category::notes,
                                           [&stored](const JSONReader &reader) { stored = decodeNoteEdits(reader); });

    QMap<QString, NoteEdit> edits;
    for (const auto &[id, edit] : stored)
        if (edit.editedAt > cutoff)
            edits.insert(id, edit);
    // Missing or moved aside as undecodable: an empty start. Present but
    // unreadable: held, and the user hears of it.
    m_noteEditsUnreadable = !read && StoredJSON::isHeld(path);
    m_noteEditsChangedWhileUnreadable.clear();
    m_savedNoteEdits = edits;
    if (m_noteEdits != edits) {
        m_noteEdits = std::move(edits);
        emit noteEditsChanged();
    }
    if (m_noteEditsUnreadable)
        setErrorMessage(noteEditsUnreadableText());
    // The last run ended with edits no file could take: the user hears of it once.
    const QString lost = QDir(m_deps.supportDirectory).filePath(lostNoteEditsFileName);
    if (QFile::exists(lost)) {
        Log::shared().write(Log::Level::error, Log::Category::notes, QStringLiteral("edit.lost_before"), std::nullopt, {});
        setErrorMessage(noteEditsLostText());
        QFile::remove(lost);
    }
    // Edits the last run could not write, or had not written when it ended,
    // go into notes.json now, if they can: the side file's, then the
    // journal's, which are newer.
    const bool pending = takePendingNoteEdits();
    const bool journalled = takeNoteJournal();
    if (pending || journalled)
        writeNoteEdits();
}

QString AppModel::pendingNoteEditsPath() const
{
    return QDir(m_deps.supportDirectory).filePath(pendingNoteEditsFileName);
}

bool AppModel::takePendingNoteEdits()
{
    std::map<QString, std::optional<NoteEdit>> pending;
    StoredJSON::loadWith(pendingNoteEditsPath(), Log::Category::notes, [&pending](const JSONReader &reader) {
        const QJsonObject object = reader.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isNull())
                pending.emplace(it.key(), std::nullopt);
            else
                pending.emplace(it.key(), NoteEdit::fromJSON(JSONReader(it.value(), QStringList(reader.path()) << it.key())));
        }
    });
    if (pending.empty())
        return false;
    for (const auto &[id, edit] : pending) {
        if (edit)
            m_noteEdits.insert(id, *edit);
        else
            m_noteEdits.remove(id);
        if (m_noteEditsUnreadable)
            m_noteEditsChangedWhileUnreadable.insert(id);
    }
    logNotes(QStringLiteral("edit.pending_restored"), {{QStringLiteral("count"), qlonglong(pending.size())}});
    emit noteEditsChanged();
    return true;
}

std::vector<std::pair<QString, std::optional<NoteEdit>>> AppModel::decodeNoteJournal(const QByteArray &bytes)
{
    std::vector<std::pair<QString, std::optional<NoteEdit>>> entries;
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject() || document.object().size() != 1)
            continue;
        const QJsonObject object = document.object();
        const auto entry = object.begin();
        if (entry.value().isNull()) {
            entries.emplace_back(entry.key(), std::nullopt);
            continue;
        }
        try {
            entries.emplace_back(entry.key(), NoteEdit::fromJSON(JSONReader(entry.value(), QStringList{entry.key()})));
        } catch (const std::exception &) {
        }
    }
    return entries;
}

void AppModel::journalNoteEdit(const QString &meetingID)
{
    if (m_accountTransition)
        return;
    const auto edit = m_noteEdits.constFind(meetingID);
    QJsonObject line;
    line.insert(meetingID, edit == m_noteEdits.cend() ? QJsonValue(QJsonValue::Null) : QJsonValue(edit->toJSON()));
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (m_noteJournal < 0) {
        const QByteArray path = QFile::encodeName(QDir(m_deps.supportDirectory).filePath(noteJournalFileName));
        m_noteJournal = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_noteJournal < 0)
            return;
        struct stat info {};
        m_noteJournalSize = ::fstat(m_noteJournal, &info) == 0 ? qint64(info.st_size) : 0;
    }
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_noteJournal, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A torn line would spoil the next one: the journal goes back to
            // where it was (the edit stays unsaved until notes.json takes it).
            [[maybe_unused]] const int cut = ::ftruncate(m_noteJournal, m_noteJournalSize);
            return;
        }
        data += n;
        left -= n;
    }
    m_noteJournalSize += bytes.size();
    ++m_noteJournalAppends;
}

void AppModel::clearNoteJournal(bool remove)
{
    if (remove) {
        if (m_noteJournal >= 0)
            ::close(m_noteJournal);
        m_noteJournal = -1;
        m_noteJournalSize = 0;
        m_noteJournalAppends = 0;
        QFile::remove(QDir(m_deps.supportDirectory).filePath(noteJournalFileName));
        return;
    }
    if (m_noteJournal < 0) {
        // Taken back at the start and now in notes.json.
        if (m_noteJournalSize > 0)
            QFile::resize(QDir(m_deps.supportDirectory).filePath(noteJournalFileName), 0);
        m_noteJournalSize = 0;
        return;
    }
    if (m_noteJournalSize > 0 && ::ftruncate(m_noteJournal, 0) == 0)
        m_noteJournalSize = 0;
}

bool AppModel::takeNoteJournal()
{
    QFile file(QDir(m_deps.supportDirectory).filePath(noteJournalFileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    // Emptied once notes.json has been written with what it holds.
    m_noteJournalSize = bytes.size();
    bool changed = false;
    int taken = 0;
    for (const auto &[id, edit] : decodeNoteJournal(bytes)) {
        const auto current = m_noteEdits.constFind(id);
        const bool differs = edit ? (current == m_noteEdits.cend() || *current != *edit) : current != m_noteEdits.cend();
        if (!differs)
            continue;
        if (edit)
            m_noteEdits.insert(id, *edit);
        else
            m_noteEdits.remove(id);
        if (m_noteEditsUnreadable)
            m_noteEditsChangedWhileUnreadable.insert(id);
        changed = true;
        ++taken;
    }
    if (changed) {
        logNotes(QStringLiteral("edit.journal_restored"), {{QStringLiteral("count"), taken}});
        emit noteEditsChanged();
    }
    return changed;
}

QString AppModel::noteEditsUnreadableText()
{
    return tr("Your saved note edits can't be read. New edits are kept until you quit but aren't saved.");
}

void AppModel::saveNote(const Meeting &meeting, const QString &base, const QString &text)
{
    saveNote(meeting, base, text, m_accountGeneration);
}

void AppModel::saveNote(const Meeting &meeting, const QString &base, const QString &text, quint64 generation)
{
    // Typed under an account that is leaving or has left: the edit would be
    // wiped with the rest of that account's notes, and must not reach the
    // file or the index of the next one (an editor may still save after the
    // switch has ended, when its card goes).
    if (!generationHolds(generation)) {
        logNotes(QStringLiteral("edit.discarded"),
            {{QStringLiteral("meeting"), Log::ref(meeting.id)}, {QStringLiteral("reason"), QStringLiteral("account_changed")}});
        return;
    }
    const QString trimmedText = text.trimmed();
    if (base.trimmed() == trimmedText) {
        if (!m_noteEdits.contains(meeting.id))
            return;
        m_noteEdits.remove(meeting.id);
    } else {
        if (!m_noteEdits.contains(meeting.id))
            logNotes(QStringLiteral("edit.created"),
                {{QStringLiteral("meeting"), Log::ref(meeting.id)}, {QStringLiteral("fromScratch"), base.isEmpty()}});
        m_noteEdits.insert(meeting.id,
                           NoteEdit{meeting.id, meeting.title, base, trimmedText, m_deps.clock->now()});
    }
    emit noteEditsChanged();
    if (m_noteEditsUnreadable)
        m_noteEditsChangedWhileUnreadable.insert(meeting.id);
    journalNoteEdit(meeting.id);
    writeNoteEdits();
    indexNotes({meeting.id});
}

void AppModel::rebaseEdit(const QString &meetingID, const QString &newText)
{
    if (m_accountTransition)
        return;
    const auto edit = m_noteEdits.constFind(meetingID);
    if (edit == m_noteEdits.cend() || edit->base == newText)
        return;
    const std::optional<NoteEdit> rebased = NoteDiff::rebase(*edit, newText);
    if (rebased)
        m_noteEdits.insert(meetingID, *rebased);
    else
        m_noteEdits.remove(meetingID);
    emit noteEditsChanged();
    if (m_noteEditsUnreadable)
        m_noteEditsChangedWhileUnreadable.insert(meetingID);
    logNotes(QStringLiteral("edit.rebased"),
        {{QStringLiteral("meeting"), Log::ref(meetingID)}, {QStringLiteral("kept"), rebased.has_value()}});
    indexNotes({meetingID});
    journalNoteEdit(meetingID);
    writeNoteEdits();
}

bool AppModel::recoverNoteEdits()
{
    const QString path = noteEditsPath();
    std::map<QString, NoteEdit> stored;
    const bool read = StoredJSON::loadWith(path, Log::Category::notes,
                                           [&stored](const JSONReader &reader) { stored = decodeNoteEdits(reader); });
    if (!read && StoredJSON::isHeld(path))
        return true;

    // Readable again (or gone): the file's edits that were not changed here since come back.
    const QDateTime cutoff = m_deps.clock->now().addSecs(-noteEditKeepSeconds);
    bool merged = false;
    m_savedNoteEdits.clear();
    for (const auto &[id, edit] : stored) {
        if (edit.editedAt <= cutoff)
            continue;
        m_savedNoteEdits.insert(id, edit);
        if (m_noteEdits.contains(id) || m_noteEditsChangedWhileUnreadable.contains(id))
            continue;
        m_noteEdits.insert(id, edit);
        merged = true;
    }
    m_noteEditsUnreadable = false;
    m_noteEditsChangedWhileUnreadable.clear();
    if (m_errorMessage == noteEditsUnreadableText())
        setErrorMessage(std::nullopt);
    if (merged) {
        emit noteEditsChanged();
        indexNotes(m_noteEdits.keys());
    }
    return false;
}

void AppModel::writeNoteEdits()
{
    const QString path = noteEditsPath();
    if (m_noteEditsUnreadable && recoverNoteEdits()) {
        Log::shared().write(Log::Level::warning, Log::Category::notes, QStringLiteral("edit.save_refused"),
                            std::nullopt, {{QStringLiteral("file"), noteEditsFileName}});
        setErrorMessage(noteEditsUnreadableText());
        updateUnsavedNotes();
        return;
    }

    // The edits as they stand (a shared copy) go to the file queue, which
    // encodes and writes them. The model outlives the write: it waits for the
    // queue when it goes.
    NoteWrites &box = noteWrites();
    const quint64 seq = ++m_noteWriteSeq;
    box.newest = seq;
    const bool now = m_noteWritesNow;
    runNoteFileWork([shared = m_noteWrites, model = this, seq, epoch = quint64(box.epoch), now, edits = m_noteEdits, path,
                     side = pendingNoteEditsPath(), journalMark = m_noteJournalAppends] {
        runWriteProbe();
        // Forgotten with the account's notes since, or superseded by a newer write.
        if (shared->epoch != epoch || shared->newest != seq)
            return;
        QJsonObject object;
        for (auto it = edits.cbegin(); it != edits.cend(); ++it)
            object.insert(it.key(), it->toJSON());
        const bool written = StoredJSON::saveDocument(QJsonDocument(object), path, Log::Category::notes, {},
                                                      [](const JSONReader &reader) { (void)decodeNoteEdits(reader); });
        // notes.json holds every edit: the side file's older ones must not come back at the next start.
        if (written)
            QFile::remove(side);
        {
            std::lock_guard guard(shared->lock);
            shared->ended.push_back({seq, epoch, journalMark, edits, written});
        }
        if (!now)
            QMetaObject::invokeMethod(model, &AppModel::takeNoteWriteOutcomes, Qt::QueuedConnection);
    });
    if (now)
        takeNoteWriteOutcomes();
}

void AppModel::updateUnsavedNotes()
{
    QSet<QString> unsaved;
    QJsonObject pending;
    for (auto it = m_noteEdits.cbegin(); it != m_noteEdits.cend(); ++it) {
        const auto saved = m_savedNoteEdits.constFind(it.key());
        if (saved == m_savedNoteEdits.cend() || *saved != *it) {
            unsaved.insert(it.key());
            pending.insert(it.key(), it->toJSON());
        }
    }
    for (auto it = m_savedNoteEdits.cbegin(); it != m_savedNoteEdits.cend(); ++it) {
        if (!m_noteEdits.contains(it.key())) {
            unsaved.insert(it.key());
            pending.insert(it.key(), QJsonValue::Null);
        }
    }

    if (unsaved.isEmpty()) {
        m_noteWriteRetryAt.reset();
    } else {
        if (m_unsavedNotes.isEmpty())
            Log::shared().write(Log::Level::error, Log::Category::notes, QStringLiteral("edit.unsaved"), std::nullopt,
                                {{QStringLiteral("count"), qlonglong(unsaved.size())}});
        m_noteWriteRetryAt = m_deps.clock->now().addSecs(noteWriteRetrySeconds);
    }
    // The side file holds only what notes.json lacks: it may fit where
    // notes.json does not. Written behind the queued writes of notes.json; an
    // account being wiped keeps none.
    if (!m_accountTransition) {
        NoteWrites &box = noteWrites();
        runNoteFileWork([shared = m_noteWrites, epoch = quint64(box.epoch), pending = std::move(pending),
                         side = pendingNoteEditsPath()] {
            if (shared->epoch != epoch)
                return;
            if (pending.isEmpty()) {
                QFile::remove(side);
                shared->sideKept = true;
            } else {
                shared->sideKept = StoredJSON::saveDocument(QJsonDocument(pending), side, Log::Category::notes);
            }
        });
    }
    setUnsavedNotes(std::move(unsaved));
}

void AppModel::setUnsavedNotes(QSet<QString> ids)
{
    if (m_unsavedNotes == ids)
        return;
    m_unsavedNotes = std::move(ids);
    emit unsavedNotesChanged();
}

void AppModel::saveUnsavedNotes()
{
    if (m_unsavedNotes.isEmpty() || m_accountTransition)
        return;
    writeNoteEdits();
}

void AppModel::retryNoteWriteIfDue(const QDateTime &now)
{
    if (m_noteWriteRetryAt && now >= *m_noteWriteRetryAt)
        saveUnsavedNotes();
}

bool AppModel::forgetNoteEdits()
{
    // The writes still queued are dropped, and one running ends before the
    // files go: nothing of this account's notes may land after the wipe.
    if (m_noteWrites) {
        ++m_noteWrites->epoch;
        waitForFileWrites();
        std::lock_guard guard(m_noteWrites->lock);
        m_noteWrites->ended.clear();
    }
    if (!m_noteEdits.isEmpty()) {
        m_noteEdits.clear();
        emit noteEditsChanged();
    }
    m_savedNoteEdits.clear();
    m_noteWriteRetryAt.reset();
    setUnsavedNotes({});
    m_noteEditsLostNoted = false;
    QFile::remove(QDir(m_deps.supportDirectory).filePath(lostNoteEditsFileName));
    clearNoteJournal(true);
    const bool notesGone = removeAccountFile(noteEditsPath());
    const bool pendingGone = removeAccountFile(pendingNoteEditsPath());
    m_noteEditsUnreadable = false;
    m_noteEditsChangedWhileUnreadable.clear();
    if (m_errorMessage == noteEditsUnreadableText())
        setErrorMessage(std::nullopt);
    return notesGone && pendingGone;
}
