// QELFatalError: the installed handler receives every argument unchanged, and
// a null handler restores the default one.
#include <QELFatalError.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks error reporting through a handler that copies its arguments into one shared record, which
// the first test reads back after each report. Both tests keep the handler that the setter returns
// and reinstall it at the end, since the installed handler outlives a test.
struct Report {
  std::string message;
  // Kept as raw pointers so the test can compare addresses and hold null, which a std::string
  // cannot be built from.
  const char* a;
  const char* b;
  const char* c;
  std::string file;
  int line;
  int calls;
};
Report lastReport;

void RecordReport(const char* message, const char* a, const char* b, const char* c,
                  const char* file, int line) {
  // The old count is read before the assignment overwrites the record, so two reports after a
  // reset give 1, then 2.
  lastReport = Report{message, a, b, c, file, line, lastReport.calls + 1};
}

TEST(FatalError, InstalledHandlerReceivesTheReport) {
  lastReport = Report{};
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(&RecordReport);
  ASSERT_NE(previous, nullptr);
  const char* const a = "first";
  const char* const b = "second";
  const char* const c = "third";
  QELFatalError("AssertionFailed:0==1", a, b, c, "file.cpp", 42);
  EXPECT_EQ(lastReport.calls, 1);
  EXPECT_EQ(lastReport.message, "AssertionFailed:0==1");
  EXPECT_EQ(lastReport.a, a);
  EXPECT_EQ(lastReport.b, b);
  EXPECT_EQ(lastReport.c, c);
  EXPECT_EQ(lastReport.file, "file.cpp");
  EXPECT_EQ(lastReport.line, 42);

  // The library's own reports pass no arguments.
  QELFatalError("AssertionFailed:0==1", nullptr, nullptr, nullptr, "file.cpp", 43);
  EXPECT_EQ(lastReport.calls, 2);
  EXPECT_EQ(lastReport.a, nullptr);
  EXPECT_EQ(lastReport.b, nullptr);
  EXPECT_EQ(lastReport.c, nullptr);
  // Restoring also proves that the recorder was still installed.
  EXPECT_EQ(QELSetFatalErrorHandler(previous), &RecordReport);
}

TEST(FatalError, DefaultHandlerWritesOneLineAndReturns) {
  const QELFatalErrorHandler previous = QELSetFatalErrorHandler(nullptr);
  testing::internal::CaptureStderr();
  QELFatalError("AssertionFailed:0==1", nullptr, nullptr, nullptr, "here.cpp", 7);
  // Reading the captured text also ends the capture.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "AssertionFailed:0==1 (here.cpp:7)\n");
  QELSetFatalErrorHandler(previous);
}

}  // namespace
