#pragma once
// The five chunk informations every sound carries (GetChunkInfo kinds 1 to 5).
#include "audio/wav_data_cue_info.h"
#include "audio/wav_data_extra_chunk_info.h"
#include "audio/wav_data_list_info.h"
#include "audio/wav_data_sampler_info.h"
#include "audio/wav_data_text_info.h"
