// "did you mean": the known name nearest to a mistyped one.
#pragma once

#include <string>
#include <vector>

// The candidate nearest to name, ignoring case, counting an insertion, a
// deletion, a change or a swap of two neighbours as one edit; "" when none
// is close enough to be a likely typing mistake (one edit for a name of up
// to five characters, two for a longer one, none for one or two characters).
std::string nearest_name(const std::string& name, const std::vector<std::string>& candidates);

// "did you mean LEN?", or "" when nothing is near.
std::string did_you_mean(const std::string& name, const std::vector<std::string>& candidates);
