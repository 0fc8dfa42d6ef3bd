// Suggestions: the names near a word that is none, for the notes of a
// diagnostic ("did you mean 'add'?").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Edit distance between a and b (insertions, deletions, substitutions
/// and swaps of neighbours, each one edit), counting a difference only in
/// letter case as no difference when `ignore_case`.
std::size_t edit_distance(std::string_view a, std::string_view b, bool ignore_case);

/// The candidates nearest to `word`: those at the least edit distance, if
/// that is at most `max_distance` (letter case ignored when
/// `ignore_case`), or whose only difference is letter case. `word` itself
/// is never one. In the candidates' order, each once.
std::vector<std::string_view> nearest_names(std::string_view word, const std::vector<std::string_view>& candidates,
                                            bool ignore_case, std::size_t max_distance = 2);

/// "'a'", "'a' or 'b'", "'a', 'b' or 'c'".
std::string quoted_alternatives(const std::vector<std::string_view>& names);
