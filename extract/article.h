// Where the pass stands in the article it reads, and the lines that begin
// and end an article.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

// The article state after the line `textline` of code `linecode` has been
// handed on: a start line opens the article and its header, "." ends it, the
// first subject line is its subject, an empty line ends a header block, a
// boundary line begins a part's header, and a line holding "boundary="
// declares a boundary.
void articleline(ArticleState& art, std::string_view textline, int linecode);
// The boundary a line holding "boundary=" declares: the text between the
// double quotes behind it, else up to the next ";", blank, tab or the end.
void declareboundary(ArticleState& art, std::string_view textline);

// The first line of an article: counted, shown, and copied as it is.
void newmessage(Sys& sys, std::string_view textline, int& msgcount);
// The line that ends an article ends whatever result or part number it had.
void endofmessage(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);

}  // namespace zem
