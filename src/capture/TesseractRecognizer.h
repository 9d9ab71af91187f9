#pragma once

#include "base/Clock.h"
#include "capture/TextRecognizing.h"

#include <chrono>
#include <memory>

namespace scryline {

// Engines that one recogniser keeps at most. Each engine, with the working memory
// of the thread that reads with it, holds about 17 MB, and a run must stay under
// 150 MB in all: two read a dense screen in about two thirds of the time one takes,
// three in about half, and a fourth would no longer fit.
inline constexpr int maximumRecognitionEngines = 3;

// The engines, and recognition threads, this machine gets: one per processor the
// process may run on, at most maximumRecognitionEngines. An engine beyond the
// processors would only hold memory while it waits for one.
int recognitionEngineCount();

// How long engines stay warm without use before they are let go, the standby ones
// excepted; a warm-up makes them again.
inline constexpr std::chrono::minutes recognitionEngineIdleTime{3};

// Engines kept on standby while runs may come at any moment: the one a run's reading
// starts with. The others are made when a trigger begins, while the frame is grabbed
// and its layout found, and go again after the idle time. A standby engine that was
// in use goes then as well, for a fresh one.
inline constexpr int standbyRecognitionEngines = 1;

// Tesseract 5 (LSTM, English) recognising from memory only. The recognition threads
// borrow its engines, one at a time each, from a set of at most
// recognitionEngineCount(), made on first use or ahead of it (setStandby(),
// warmUp()) on threads of their own, and let go after recognitionEngineIdleTime
// without use. `engines` other than the default serve measurements.
std::shared_ptr<TextRecognizing> makeTesseractRecognizer(int engines = recognitionEngineCount());
// The same with the idle time kept by `clock`.
std::shared_ptr<TextRecognizing> makeTesseractRecognizer(int engines, Clock &clock);

// The engines a recogniser of makeTesseractRecognizer() holds now, lent, idle or being
// made; 0 for any other recogniser.
int tesseractEngineCount(const TextRecognizing &recognizer);

// The process's recogniser: every extractor shares its engines.
std::shared_ptr<TextRecognizing> tesseractRecognizer();

// Whether a thread of the process's recogniser is busy right now, making an engine or
// reading text. Making an engine cannot be stopped once begun (it reads the language
// data for a good while on a busy machine), and the engine library's static data must
// outlive the threads.
bool textRecognitionBusy();

// Sets the idle time of the process's recogniser (recognitionEngineIdleTime until
// then); meant for the start of the application.
void setRecognitionEngineIdleTime(Duration idleTime);

} // namespace scryline
