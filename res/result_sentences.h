#pragma once
// How a batch went, in the words of the window's result box; the console program says the same.
// Each program compiles them in its own character set: the window in the ANSI code page, the
// console program in UTF-8. Boost.Format strings with the count as "%1%".
constexpr char kRewrittenSentence[] = "%1% 個のURLを書き換えました。";
constexpr char kNotRewrittenSentence[] = "%1% 個のファイルを書き換えられませんでした。";
