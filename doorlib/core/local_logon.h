/*
 * Fills the caller record from the local console.
 */
#pragma once

/* Does not return if console input ends unanswered. */
void LocalLogOn();
