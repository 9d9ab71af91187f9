#pragma once

// How well a transcript reads a screen against its truth: word recall and precision
// as multisets of `[A-Za-z0-9]+` (case kept, order ignored), the character error
// rate: the edit distance between the two word sequences, each joined by single
// spaces, over the length of the truth's, and the order: the share of the words found
// that the longest common subsequence of the two word sequences keeps, 1 when every
// word found stands in the truth's order (a line read elsewhere loses its words).

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace scryline::bench {

inline QStringList scoredWords(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
    QStringList words;
    for (auto match = word.globalMatch(text); match.hasNext();)
        words.append(match.next().captured());
    return words;
}

inline int editDistance(const QString &a, const QString &b)
{
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(size_t(b.size()) + 1);
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[size_t(j)] = std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

// The length of the longest common subsequence of two word sequences.
inline int commonSubsequenceLength(const QStringList &a, const QStringList &b)
{
    std::vector<int> previous(size_t(b.size()) + 1, 0);
    std::vector<int> current(size_t(b.size()) + 1, 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[size_t(j)] = a[i - 1] == b[j - 1] ? previous[size_t(j - 1)] + 1
                                                      : std::max(previous[size_t(j)], current[size_t(j - 1)]);
        }
        std::swap(previous, current);
    }
    return previous[size_t(b.size())];
}

struct Score {
    double recall = 0;
    double precision = 0;
    double characterErrorRate = 0;
    double order = 1;
    QStringList missed; // truth words not found, in truth order
};

inline Score score(const QString &truth, const QString &found)
{
    const QStringList expected = scoredWords(truth);
    const QStringList read = scoredWords(found);
    QHash<QString, int> available;
    for (const QString &word : read)
        ++available[word];
    Score result;
    int matched = 0;
    for (const QString &word : expected) {
        if (available.value(word) > 0) {
            --available[word];
            ++matched;
        } else {
            result.missed.append(word);
        }
    }
    result.recall = expected.isEmpty() ? 1 : double(matched) / double(expected.size());
    result.order = matched > 0 ? double(commonSubsequenceLength(expected, read)) / double(matched) : 1;
    result.precision = read.isEmpty() ? (expected.isEmpty() ? 1 : 0) : double(matched) / double(read.size());
    const QString truthLine = expected.join(QLatin1Char(' '));
    const QString readLine = read.join(QLatin1Char(' '));
    result.characterErrorRate =
        truthLine.isEmpty() ? 0 : double(editDistance(truthLine, readLine)) / double(truthLine.size());
    return result;
}

} // namespace scryline::bench
