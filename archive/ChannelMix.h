// How the channels of a sound are mixed into the channels of another: each target channel is a
// weighted sum of the source channels. The layout of the source comes from its channel map
// (WAVE_FORMAT_EXTENSIBLE's channel mask, as libsndfile reads it) or, without one, from its
// channel count; a layout that is known is mixed down by the standard rule (centre and
// surrounds into both sides at -3 dB, LFE left out, scaled so that no sum can clip), any other
// is averaged.
#pragma once

#include <vector>

namespace qv {

// Where a source channel stands.
enum class ESpeaker {
    Unknown,
    Left,
    Right,
    Centre,
    Lfe,
    LeftSurround, // rear, side or top left
    RightSurround,
    CentreSurround, // rear or top centre
};

// The speakers of a sound of channels channels. map: libsndfile's channel map
// (SF_CHANNEL_MAP_*), empty when the file has none; vorbisOrder: an Ogg stream, whose
// channels follow Vorbis's order (5.1 as L C R Ls Rs LFE) rather than WAV's (L R C LFE Ls Rs).
// Empty when the layout is not known.
std::vector<ESpeaker> SpeakersOf(int channels, const std::vector<int>& map, bool vorbisOrder);

class TChannelMix {
public:
    // From from channels at the speakers given (empty: unknown) to to channels.
    TChannelMix(int from, int to, const std::vector<ESpeaker>& speakers);
    // One frame: from values in, to values out.
    void Apply(const float* in, float* out) const;
    // The weight of source channel source in target channel target.
    float Weight(int target, int source) const {
        return Matrix[static_cast<std::size_t>(target * From + source)];
    }

private:
    int From;
    int To;
    std::vector<float> Matrix; // To rows of From weights
};

} // namespace qv
