// The area survey (the death test and its records land in a later step).
#include "survey/survey.h"

void SurveyArea(const Str255&, const Str255&, const StatementSource&, const Str255&) {}
