#pragma once
// The keys the game acts on besides the answers 1 to 4, as AskAnswer and ShowTopTen report them
// (upper case), and the rule of the ranking.

// Ends the game at the start screen or at a question.
inline constexpr char QuitKey = 'Q';
// A countdown that ran out; the key 0 counts the same.
inline constexpr char TimeUpKey = '0';

// The answers, right and wrong, a game needs before its result may enter the ranking.
inline constexpr int RankingAnswerMinimum = 20;
