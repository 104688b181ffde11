#pragma once

#include <QString>

#include <memory>
#include <mutex>

// Which English words the written language puts side by side, from an
// n-gram model of English (by default the US English model of Debian's
// pocketsphinx-en-us): whether two words make a pair the model has seen,
// and whether a word is common enough for a missing pair to say something.
// The model is read on first use, once; without it nothing is known.
class Collocations
{
public:
    // The system's model file.
    static QString systemModel();

    explicit Collocations(QString modelPath);
    ~Collocations();
    Collocations(const Collocations &) = delete;
    Collocations &operator=(const Collocations &) = delete;

    // Whether the model could be read.
    bool available() const;
    // Whether `second` has been seen right after `first` (lower-case words;
    // "<s>" and "</s>" stand for a sentence's start and end).
    bool pairs(const QString &first, const QString &second) const;
    // Whether `word` is in the model and met at least once in a million
    // words.
    bool common(const QString &word) const;
    // Whether `word` is in the model at all: a form the written language
    // uses.
    bool written(const QString &word) const;

private:
    struct Model;
    const Model *model() const;

    const QString m_path;
    mutable std::once_flag m_once;
    mutable std::unique_ptr<Model> m_model;
};
