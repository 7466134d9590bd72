/*
 * Works out from C++ source text which texts showToast calls can show, by following each call's
 * second argument back to string literals. scanSources blanks comments, gives each file a Reader
 * and makes two passes: assignments to failedToast and timeoutToast, then the showToast calls,
 * which may draw on what the first pass gathered. In a Reader, uses finds the places, eval takes
 * an expression apart, term reads one piece, and resolve, rhs and fromParameter lead names back
 * into eval, with a depth that ends the circle. An expression that cannot be read is named in
 * unresolved. scan supplies the files below a directory.
 */
#include "toastsource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace ToastSource {

namespace {

// What an expression can come to: its possible texts, and the pieces that could not be read. Both
// lists can be filled at once, as when one branch of a ?: is readable and the other is not, so
// texts is complete only while unresolved is empty.
struct Result
{
    QStringList texts;
    QStringList unresolved;

    // Keeps the order of first appearance and drops repeats, so two branches or two calls that
    // give the same text count once.
    void add(const Result &other)
    {
        for (const QString &t : other.texts) {
            if (!texts.contains(t))
                texts << t;
        }
        for (const QString &u : other.unresolved) {
            if (!unresolved.contains(u))
                unresolved << u;
        }
    }
};

// The source with comments blanked (line breaks kept), so a comment that
// names showToast is not read as a call.
QString withoutComments(const QString &src)
{
    // Characters are overwritten, never removed, so the length stays and an index into the result
    // is the same index in the original. lineOf needs the line breaks to survive.
    QString out = src;
    enum { Code, Str, Chr, Line, Block } state = Code;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < out.size() ? out.at(i + 1) : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('"'))
                state = Str;
            else if (c == QLatin1Char('\''))
                state = Chr;
            else if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = Line;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = Block;
            break;
        case Str:
        case Chr:
            // The character after a backslash is stepped over, so \" does not end the literal.
            // Literals stay as they are, and a // between quotes does not start a comment.
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char(state == Str ? '"' : '\''))
                state = Code;
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

// Index just past a string or character literal starting at i.
int skipLiteral(const QString &s, int i)
{
    const QChar quote = s.at(i);
    for (++i; i < s.size(); ++i) {
        if (s.at(i) == QLatin1Char('\\'))
            ++i;
        else if (s.at(i) == quote)
            return i + 1;
    }
    // An unterminated literal gives an index at or past the end of s, which also ends the callers'
    // loops.
    return i;
}

// The index of the bracket closing the one at open, or -1.
int closing(const QString &s, int open)
{
    // The three kinds of bracket share one depth, so the text is taken to be balanced. Brackets
    // inside literals are jumped over and do not count.
    int depth = 0;
    for (int i = open; i < s.size();) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipLiteral(s, i);
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0)
                return i;
        }
        ++i;
    }
    return -1;
}

// Positions of sep outside brackets and literals ("::" and "->" are not
// ':' or '-' here).
QList<int> topLevel(const QString &s, QChar sep, int from = 0, int to = -1)
{
    // What stands between brackets is passed over, so a lambda's own semicolons do not count: for
    // ';' in [] { a; b; }(); only the last one is found.
    QList<int> found;
    int depth = 0;
    const int end = to < 0 ? s.size() : to;
    for (int i = from; i < end;) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = skipLiteral(s, i);
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'))
            --depth;
        else if (depth == 0 && c == sep) {
            const QChar before = i > 0 ? s.at(i - 1) : QChar();
            const QChar after = i + 1 < s.size() ? s.at(i + 1) : QChar();
            // A colon with another colon beside it belongs to a scope name. In c ? A::x : y only
            // the colon before y is found.
            const bool scope = sep == QLatin1Char(':') && (before == sep || after == sep);
            if (!scope)
                found << i;
        }
        ++i;
    }
    return found;
}

// Gives the trimmed pieces between top-level separators, and always at least one: an empty s gives
// one empty piece, which is why arguments tests for an empty list before it splits.
QStringList split(const QString &s, QChar sep)
{
    QStringList parts;
    int start = 0;
    for (int at : topLevel(s, sep)) {
        parts << s.mid(start, at - start).trimmed();
        start = at + 1;
    }
    parts << s.mid(start).trimmed();
    return parts;
}

// The arguments of the call whose "(" is at open, and the index past ")".
QStringList arguments(const QString &s, int open, int *end)
{
    const int close = closing(s, open);
    // Without a closing bracket the list is empty and *end keeps the value the caller gave it.
    if (close < 0)
        return {};
    if (end)
        *end = close + 1;
    const QString inside = s.mid(open + 1, close - open - 1);
    return inside.trimmed().isEmpty() ? QStringList() : split(inside, QLatin1Char(','));
}

// Turns the body of a literal, its quotes already cut off, into text. \n and \t become the
// characters they stand for; after any other backslash the next character is taken as it stands,
// so \" gives a plain quote.
QString unescaped(const QString &body)
{
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        if (body.at(i) == QLatin1Char('\\') && i + 1 < body.size()) {
            const QChar e = body.at(++i);
            out += e == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                : e == QLatin1Char('t')  ? QChar(QLatin1Char('\t'))
                                         : e;
        } else {
            out += body.at(i);
        }
    }
    return out;
}

// Replaces the lowest %n with value, as QString::arg does.
QString withArg(const QString &text, const QString &value)
{
    static const QRegularExpression marker(QStringLiteral("%(\\d{1,2})"));
    // A marker has at most two digits, so 100 is above them all, and if it is still there the text
    // has no marker. "%1 of %2" with "3" becomes "3 of %2", and the next value then goes to %2.
    int lowest = 100;
    auto it = marker.globalMatch(text);
    while (it.hasNext())
        lowest = qMin(lowest, it.next().captured(1).toInt());
    if (lowest == 100)
        return text;
    QString out = text;
    return out.replace(QStringLiteral("%") + QString::number(lowest), value);
}

// A call's arguments after the first that format a number or pad a text
// (width, base, precision, fill) rather than fill a marker of their own.
bool formatsTheFirst(const QStringList &args)
{
    // The second argument alone decides. In arg(n, 3, 10, QLatin1Char('0')) it is 3, so only n
    // fills a marker; in arg(a, b) it is a name, so both a and b do.
    static const QRegularExpression format(
        QStringLiteral("^(-?\\d+|'.'|QLatin1Char\\s*\\(.*\\)|QChar\\s*\\(.*\\))$"));
    return args.size() > 1 && format.match(args.at(1).trimmed()).hasMatch();
}

// One source file with the lookups needed to evaluate expressions in it. known and members point
// to objects owned elsewhere, which must outlive the Reader's use. known has to be set before uses
// is called, because term reads through it; members may be null.
struct Reader
{
    QString name;
    QString src; // comments blanked
    // Texts supplied by the caller for expressions, keyed by the expression with all its
    // whitespace removed.
    const QMap<QString, QStringList> *known = nullptr;
    // Texts collected from the failedToast and timeoutToast assignments; null while they are still
    // being collected.
    const Result *members = nullptr;

    int lineOf(int pos) const { return src.left(pos).count(QLatin1Char('\n')) + 1; }

    // Splits at the weakest operator first, ?: before +, and hands what is left to term. pos is
    // the place in src from which names are looked up, and depth counts the nested steps taken so
    // far.
    Result eval(QString e, int pos, int depth) const
    {
        Result r;
        e = e.trimmed();
        // A name can lead back to itself, as in QString s = s + x, so past depth 8 the walk stops
        // and the expression counts as unresolved. An empty expression does too: its empty entry
        // still makes the list non-empty.
        if (depth > 8 || e.isEmpty()) {
            r.unresolved << e;
            return r;
        }
        // Only a pair around the whole expression comes off. In (a) + (b) the first bracket closes
        // before the end, so it stays.
        while (e.startsWith(QLatin1Char('(')) && closing(e, 0) == e.size() - 1)
            e = e.mid(1, e.size() - 2).trimmed();

        const QList<int> questions = topLevel(e, QLatin1Char('?'));
        if (!questions.isEmpty()) {
            // The condition is dropped and both branches are taken. In a ? x : b ? y : z the first
            // colon ends x, and b ? y : z is then evaluated as a ?: of its own, so x, y and z all
            // contribute.
            const int q = questions.first();
            const QList<int> colons = topLevel(e, QLatin1Char(':'), q + 1);
            if (!colons.isEmpty()) {
                r.add(eval(e.mid(q + 1, colons.first() - q - 1), pos, depth + 1));
                r.add(eval(e.mid(colons.first() + 1), pos, depth + 1));
                return r;
            }
        }
        const QStringList sum = split(e, QLatin1Char('+'));
        if (sum.size() > 1) {
            // Starts from one empty text, which each part multiplies by its own texts: "A" + (c ?
            // "b" : "d") goes from "" to "A" and then to "Ab" and "Ad".
            QStringList texts { QString() };
            for (const QString &part : sum) {
                const Result p = eval(part, pos, depth + 1);
                r.unresolved += p.unresolved;
                QStringList next;
                for (const QString &a : qAsConst(texts)) {
                    for (const QString &b : p.texts)
                        next << a + b;
                }
                texts = next;
            }
            // One unreadable piece withholds the texts of the whole sum, since the combinations
            // would be incomplete.
            if (r.unresolved.isEmpty())
                r.texts = texts;
            return r;
        }
        return term(e, pos, depth);
    }

    // Reads a piece that eval could not split further. flat serves to compare and match; literals
    // are read from e, where the spaces inside them are intact.
    Result term(const QString &e, int pos, int depth) const
    {
        Result r;
        const QString flat = QString(e).replace(QRegularExpression(QStringLiteral("\\s+")), QString());
        if (flat == QLatin1String("QString()") || flat == QLatin1String("QString{}")) {
            r.texts << QString();
            return r;
        }
        // The caller's entries come before the rules below, so they can settle what a name or call
        // stands for. A key with a top-level + is never found here, because eval has already split
        // it.
        if (known->contains(flat)) {
            r.texts = known->value(flat);
            return r;
        }
        // A number: a literal as written, a count of something at the widest
        // count expected.
        static const QRegularExpression number(QStringLiteral("^\\d+$"));
        if (number.match(flat).hasMatch()) {
            r.texts << flat;
            return r;
        }
        static const QRegularExpression count(
            QStringLiteral("(\\.|->|^)(size|count|length|rowCount|columnCount)\\(\\)$"));
        // Only the ending counts, so files.size() and list->count() match whatever the object is.
        if (count.match(flat).hasMatch()) {
            r.texts << kCount;
            return r;
        }
        static const QRegularExpression member(QStringLiteral("^([\\w\\.\\->]*(\\.|->))?(failedToast|timeoutToast)$"));
        // Which assignment applies is not tracked, so all the collected texts are taken. Those
        // that could not be read are not repeated here: the uses of the assignments already carry
        // them. While members is null the name goes on to the lookup below.
        if (member.match(flat).hasMatch() && members) {
            r.texts = members->texts;
            return r;
        }
        QString literal;
        int i = 0;
        static const QRegularExpression wrapper(
            QStringLiteral("^(QStringLiteral|QLatin1String|QString::fromUtf8|QString|tr)\\s*\\("));
        const QRegularExpressionMatch w = wrapper.match(e);
        int close = -1;
        if (w.hasMatch()) {
            close = closing(e, w.capturedEnd() - 1);
            i = w.capturedEnd();
        }
        bool any = false;
        // Adjacent literals are joined as in C++, so "a" "b" reads as "ab".
        for (;;) {
            while (i < e.size() && e.at(i).isSpace())
                ++i;
            if (i >= e.size() || e.at(i) != QLatin1Char('"'))
                break;
            const int after = skipLiteral(e, i);
            // after lies past the closing quote. For "ab" at i = 0 it is 4, so 4 - 0 - 2 = 2
            // characters are taken from index 1.
            literal += unescaped(e.mid(i + 1, after - i - 2));
            i = after;
            any = true;
        }
        if (any && w.hasMatch()) {
            while (i < e.size() && e.at(i).isSpace())
                ++i;
            // The wrapper may hold nothing but literals. In tr("Open", "menu") a comma stands
            // where the closing bracket should be, so the expression is not read as a text and
            // ends up unresolved.
            if (i != close)
                any = false;
            i = close + 1;
        }
        if (any) {
            // .arg() calls after the literal: each argument stands at its
            // bound, a count at kCount, a text at every text it can be; one
            // that is neither is named.
            static const QRegularExpression arg(QStringLiteral("^\\s*\\.\\s*arg\\s*\\("));
            QStringList texts { literal };
            for (;;) {
                const QRegularExpressionMatch a = arg.match(e.mid(i));
                if (!a.hasMatch())
                    break;
                // If the bracket never closes, end stays 0 and the next round looks at the start
                // of e. No .arg stands there, so the loop ends and the expression is reported
                // whole.
                int end = 0;
                // The match was made on e from i onward, so i is added back; one less than its end
                // is the index of the "(".
                QStringList args = arguments(e, i + a.capturedEnd() - 1, &end);
                if (formatsTheFirst(args))
                    args = args.mid(0, 1);
                // Arguments fill markers one after another, and each multiplies the texts by the
                // values it can have. An argument without a value empties the list, but its name
                // is then in unresolved.
                for (const QString &argument : qAsConst(args)) {
                    const Result value = eval(argument, pos, depth + 1);
                    r.unresolved += value.unresolved;
                    QStringList next;
                    for (const QString &t : qAsConst(texts)) {
                        for (const QString &v : value.texts)
                            next << withArg(t, v);
                    }
                    texts = next;
                }
                i = end;
            }
            if (e.mid(i).trimmed().isEmpty()) {
                if (r.unresolved.isEmpty())
                    r.texts = texts;
                return r;
            }
            // Something other than .arg() follows, such as another method call. The whole
            // expression is named below, so the names of its parts are dropped.
            r.unresolved.clear();
        }
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_]\\w*$"));
        if (identifier.match(flat).hasMatch()) {
            const Result found = resolve(flat, pos, depth);
            // An empty result means that nothing defines the name; the name itself is then
            // reported.
            if (!found.texts.isEmpty() || !found.unresolved.isEmpty())
                return found;
        }
        r.unresolved << flat;
        return r;
    }

    // A name: its nearest definition before the use, else a parameter of
    // the enclosing function (what every call in this file passes), else a
    // definition anywhere in the file.
    Result resolve(const QString &id, int pos, int depth) const
    {
        // A name defined as a number, nearest before the use: a count.
        const QRegularExpression numberDefinition(
            QStringLiteral("\\b(?:int|qint64|qsizetype|long|unsigned|size_t)\\s+%1\\s*[=({;,)]")
                .arg(QRegularExpression::escape(id)));
        const QRegularExpression definition(
            QStringLiteral("\\b(?:QString|auto)\\s+%1\\s*=(?!=)").arg(QRegularExpression::escape(id)));
        int numberAt = -1;
        auto numbers = numberDefinition.globalMatch(src);
        while (numbers.hasNext()) {
            const QRegularExpressionMatch m = numbers.next();
            // Matches come in source order, so the last one kept is the nearest before the use.
            // Nearness goes by position in the text, not by C++ scope.
            if (m.capturedStart() < pos)
                numberAt = m.capturedStart();
        }
        int best = -1;
        int anywhere = -1;
        auto it = definition.globalMatch(src);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The first definition in the file, kept for a name that is defined only after its
            // use.
            if (anywhere < 0)
                anywhere = m.capturedEnd();
            if (m.capturedStart() < pos)
                best = m.capturedEnd();
        }
        // The later of the two definitions wins, so a number declared after a text of the same
        // name hides it. An auto variable set from a size() is found as a text definition and
        // becomes a count through rhs.
        if (numberAt >= 0 && numberAt > best) {
            Result r;
            r.texts << kCount;
            return r;
        }
        if (best >= 0)
            return rhs(best, depth);
        const Result parameter = fromParameter(id, pos, depth);
        if (!parameter.texts.isEmpty() || !parameter.unresolved.isEmpty())
            return parameter;
        if (anywhere >= 0)
            return rhs(anywhere, depth);
        return {};
    }

    // Evaluates from just past the "=" to the ";" that ends the statement, or to the end of src
    // without one. Names inside are looked up from the definition, not from the place that uses
    // it.
    Result rhs(int from, int depth) const
    {
        const QList<int> ends = topLevel(src, QLatin1Char(';'), from);
        const int end = ends.isEmpty() ? src.size() : ends.first();
        return eval(src.mid(from, end - from), from, depth + 1);
    }

    // Takes the nearest function head before pos that has a parameter named id and collects what
    // the calls to that function pass for it. An empty result means there is no such head, and
    // resolve goes on looking.
    Result fromParameter(const QString &id, int pos, int depth) const
    {
        static const QRegularExpression function(
            QStringLiteral("([A-Za-z_][\\w:]*)\\s*\\(([^(){};]*)\\)\\s*(?:const\\s*)?(?:override\\s*)?\\{"));
        QList<QRegularExpressionMatch> before;
        auto it = function.globalMatch(src);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() >= pos)
                break;
            before << m;
        }
        // The name must end the parameter and follow a space, & or *. The head pattern also fits
        // if (id) {, but there id stands alone and so is not taken for a parameter.
        const QRegularExpression param(QStringLiteral("[\\s&*]%1$").arg(QRegularExpression::escape(id)));
        for (int k = before.size() - 1; k >= 0; --k) {
            const QStringList params = split(before.at(k).captured(2), QLatin1Char(','));
            int index = -1;
            for (int p = 0; p < params.size(); ++p) {
                if (param.match(params.at(p)).hasMatch())
                    index = p;
            }
            if (index < 0)
                continue;
            // Calls usually leave out the class, so only the part after the last "::" is searched
            // for.
            const QString fn = before.at(k).captured(1).section(QStringLiteral("::"), -1);
            Result r;
            const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(QRegularExpression::escape(fn)));
            auto calls = call.globalMatch(src);
            bool any = false;
            while (calls.hasNext()) {
                const QRegularExpressionMatch c = calls.next();
                // Skips a match that overlaps the name in the head. With Window::show at 100, 12
                // characters long, show( matches from 108 to 113: 108 <= 112 and 113 > 100, so it
                // is the definition.
                if (c.capturedStart() <= before.at(k).capturedStart(1) + before.at(k).capturedLength(1)
                    && c.capturedEnd() > before.at(k).capturedStart(1))
                    continue; // the definition itself
                const QStringList args = arguments(src, c.capturedEnd() - 1, nullptr);
                if (index < args.size()) {
                    // Evaluated from the call's position, so that names in the argument are looked
                    // up where the caller stands.
                    r.add(eval(args.at(index), c.capturedStart(), depth + 1));
                    any = true;
                }
            }
            // No call passes this parameter, so its texts are unknown and its name is reported.
            if (!any)
                r.unresolved << id;
            return r;
        }
        return {};
    }

    // Lists the matches of pattern with the texts each can give. With call set, the pattern must
    // end at the "(" and the second argument is read; otherwise it must end just past the "=" and
    // the rest of the statement is read.
    QList<Use> uses(const QRegularExpression &pattern, bool call) const
    {
        QList<Use> out;
        auto it = pattern.globalMatch(src);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            QString expression;
            if (call) {
                // Not the declaration or definition of showToast itself.
                const int lineStart = src.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
                if (src.mid(lineStart, m.capturedStart() - lineStart).trimmed() == QLatin1String("void"))
                    continue;
                const QStringList args = arguments(src, m.capturedEnd() - 1, nullptr);
                if (args.size() < 2)
                    continue;
                expression = args.at(1);
            } else {
                const QList<int> ends = topLevel(src, QLatin1Char(';'), m.capturedEnd());
                const int end = ends.isEmpty() ? src.size() : ends.first();
                expression = src.mid(m.capturedEnd(), end - m.capturedEnd()).trimmed();
            }
            const Result r = eval(expression, m.capturedStart(), 0);
            Use use;
            use.where = name + QLatin1Char(':') + QString::number(lineOf(m.capturedStart()));
            use.expression = expression.simplified();
            use.unresolved = r.unresolved;
            // Texts are handed out only if everything was read, so a Use never has both texts and
            // unresolved pieces.
            if (r.unresolved.isEmpty())
                use.texts = r.texts;
            out << use;
        }
        return out;
    }
};

} // namespace

// Returns the assignments of all files first, then the calls, each in the order of files and of
// position. The readers keep a pointer to known, which is needed only until this returns.
QList<Use> scanSources(const QList<QPair<QString, QString>> &files, const QMap<QString, QStringList> &known)
{
    static const QRegularExpression toast(QStringLiteral("\\bshowToast\\s*\\("));
    static const QRegularExpression memberAssignment(QStringLiteral("\\b(?:failedToast|timeoutToast)\\s*=(?!=)"));
    QList<Reader> readers;
    for (const auto &file : files) {
        Reader reader;
        reader.name = file.first;
        reader.src = withoutComments(file.second);
        reader.known = &known;
        readers << reader;
    }
    // The requests' toast texts first: a call that shows one of them takes
    // them all.
    QList<Use> out;
    Result members;
    for (const Reader &reader : qAsConst(readers)) {
        for (const Use &use : reader.uses(memberAssignment, false)) {
            out << use;
            members.add({ use.texts, use.unresolved });
        }
    }
    // members is handed over only now that it is complete, because a call in one file may show a
    // text assigned in another.
    for (Reader &reader : readers) {
        reader.members = &members;
        out += reader.uses(toast, true);
    }
    return out;
}

// Reads the .cpp and .h files below root, with paths relative to it in the result. A file that
// cannot be opened is left out.
QList<Use> scan(const QString &root, const QMap<QString, QStringList> &known)
{
    const QDir base(root);
    QList<QPair<QString, QString>> files;
    QDirIterator it(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        // Only the first directory of the path is judged: build-debug/a.cpp is skipped,
        // src/tests/a.cpp is read. Files lying directly in root are skipped too.
        if (!relative.contains(QLatin1Char('/')) || top.startsWith(QLatin1Char('.'))
            || top.startsWith(QLatin1String("build")) || top == QLatin1String("tests")
            || top == QLatin1String("standin") || top == QLatin1String("bench"))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files << qMakePair(relative, QString::fromUtf8(file.readAll()));
    }
    // QDirIterator promises no order; sorting by path makes the result the same on each run.
    std::sort(files.begin(), files.end());
    return scanSources(files, known);
}

} // namespace ToastSource
