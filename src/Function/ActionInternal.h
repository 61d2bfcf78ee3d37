// What the action library's sources share: the relative arithmetic and the
// routines of each group, which the registration table in Function_Action.cpp
// lists in their order.
#pragma once

#include <cstdint>

#include "Function/BuiltinArgs.h"

struct Instance;

namespace action {

// The relative flag of the running event.
bool Relative();
// A position argument: single precision, plus self's x (or y) in relative mode,
// summed in double precision.
float PosX(Instance* self, int argc, const GameValue* args, int i);
float PosY(Instance* self, int argc, const GameValue* args, int i);
// A single-precision amount: in relative mode added to the field's value.
float Amount(float field, int argc, const GameValue* args, int i);
// 32-bit sum that wraps as the 32-bit state does, without signed overflow.
int32_t AddWrapped(int32_t a, int32_t b);
// The comparison codes of the count, score, lives and health tests: 1 less,
// 2 greater, anything else equal; exact.
bool CompareByCode(double value, double against, int32_t code);

// ---- Function_ActionControl.cpp -------------------------------------------------
BUILTIN_ROUTINE(A_SetAlarm);
BUILTIN_ROUTINE(A_Sleep);
BUILTIN_ROUTINE(A_SetTimeline);
BUILTIN_ROUTINE(A_SetTimelinePosition);
BUILTIN_ROUTINE(A_SetTimelineSpeed);
BUILTIN_ROUTINE(A_TimelineSet);
BUILTIN_ROUTINE(A_TimelineStart);
BUILTIN_ROUTINE(A_TimelinePause);
BUILTIN_ROUTINE(A_TimelineStop);
BUILTIN_ROUTINE(A_ExecuteScript);
BUILTIN_ROUTINE(A_Inherited);
BUILTIN_ROUTINE(A_IfEmpty);
BUILTIN_ROUTINE(A_IfCollision);
BUILTIN_ROUTINE(A_IfObject);
BUILTIN_ROUTINE(A_IfNumber);
BUILTIN_ROUTINE(A_IfQuestion);
BUILTIN_ROUTINE(A_IfDice);
BUILTIN_ROUTINE(A_IfMouse);
BUILTIN_ROUTINE(A_IfAligned);
BUILTIN_ROUTINE(A_If);
BUILTIN_ROUTINE(A_IfVariable);
BUILTIN_ROUTINE(A_IfPreviousRoom);
BUILTIN_ROUTINE(A_IfNextRoom);
BUILTIN_ROUTINE(A_Message);
BUILTIN_ROUTINE(A_ShowInfo);
BUILTIN_ROUTINE(A_ShowVideo);
BUILTIN_ROUTINE(A_PreviousRoom);
BUILTIN_ROUTINE(A_NextRoom);
BUILTIN_ROUTINE(A_CurrentRoom);
BUILTIN_ROUTINE(A_AnotherRoom);
BUILTIN_ROUTINE(A_EndGame);
BUILTIN_ROUTINE(A_RestartGame);
BUILTIN_ROUTINE(A_SaveGame);
BUILTIN_ROUTINE(A_LoadGame);
BUILTIN_ROUTINE(A_ReplaceSprite);
BUILTIN_ROUTINE(A_ReplaceSound);
BUILTIN_ROUTINE(A_ReplaceBackground);
BUILTIN_ROUTINE(A_SetCursor);
BUILTIN_ROUTINE(A_Webpage);
BUILTIN_ROUTINE(A_Fullscreen);
BUILTIN_ROUTINE(A_Snapshot);

// ---- Function_ActionDraw.cpp ------------------------------------------------------
BUILTIN_ROUTINE(A_DrawSprite);
BUILTIN_ROUTINE(A_DrawBackground);
BUILTIN_ROUTINE(A_DrawText);
BUILTIN_ROUTINE(A_DrawTextTransformed);
BUILTIN_ROUTINE(A_DrawRectangle);
BUILTIN_ROUTINE(A_DrawGradientHor);
BUILTIN_ROUTINE(A_DrawGradientVert);
BUILTIN_ROUTINE(A_DrawEllipse);
BUILTIN_ROUTINE(A_DrawEllipseGradient);
BUILTIN_ROUTINE(A_DrawLine);
BUILTIN_ROUTINE(A_DrawArrow);
BUILTIN_ROUTINE(A_DrawVariable);
BUILTIN_ROUTINE(A_DrawScore);
BUILTIN_ROUTINE(A_DrawLife);
BUILTIN_ROUTINE(A_DrawLifeImages);
BUILTIN_ROUTINE(A_DrawHealth);
BUILTIN_ROUTINE(A_HighscoreShow);
BUILTIN_ROUTINE(A_Colour);
BUILTIN_ROUTINE(A_Font);
BUILTIN_ROUTINE(A_Effect);
BUILTIN_ROUTINE(A_SetScore);
BUILTIN_ROUTINE(A_IfScore);
BUILTIN_ROUTINE(A_SetLife);
BUILTIN_ROUTINE(A_IfLife);
BUILTIN_ROUTINE(A_SetHealth);
BUILTIN_ROUTINE(A_IfHealth);
BUILTIN_ROUTINE(A_SetCaption);
BUILTIN_ROUTINE(A_HighscoreClear);
BUILTIN_ROUTINE(A_PartsystCreate);
BUILTIN_ROUTINE(A_PartsystDestroy);
BUILTIN_ROUTINE(A_PartsystClear);
BUILTIN_ROUTINE(A_ParttypeCreateOld);
BUILTIN_ROUTINE(A_ParttypeCreate);
BUILTIN_ROUTINE(A_ParttypeColour);
BUILTIN_ROUTINE(A_ParttypeLife);
BUILTIN_ROUTINE(A_ParttypeSpeed);
BUILTIN_ROUTINE(A_ParttypeGravity);
BUILTIN_ROUTINE(A_ParttypeSecondary);
BUILTIN_ROUTINE(A_PartemitCreate);
BUILTIN_ROUTINE(A_PartemitDestroy);
BUILTIN_ROUTINE(A_PartemitBurst);
BUILTIN_ROUTINE(A_PartemitStream);
BUILTIN_ROUTINE(A_Sound);
BUILTIN_ROUTINE(A_EndSound);
BUILTIN_ROUTINE(A_IfSound);
BUILTIN_ROUTINE(A_CdPlay);
BUILTIN_ROUTINE(A_CdStop);
BUILTIN_ROUTINE(A_CdPause);
BUILTIN_ROUTINE(A_CdResume);
BUILTIN_ROUTINE(A_CdPresent);
BUILTIN_ROUTINE(A_CdPlaying);

}  // namespace action
